// The feedback frame page: a document of its own in the build, with its own content policy, that loads the
// frame's script as a classic script (a module script would need CORS from the frame's opaque origin).
import { fileURLToPath } from 'node:url'
import type { Plugin } from 'vite'
import type { FeedbackSettings } from './build-settings.ts'

export const FEEDBACK_FRAME_ENTRY = 'feedback-frame'
export const FEEDBACK_FRAME_FILE = 'feedback-frame.html'
/** The frame document's policy, for the native host to send with that document in place of the page's. */
export const FEEDBACK_FRAME_POLICY_FILE = 'feedback-frame.content-security-policy.txt'
export const feedback_frame_source = fileURLToPath(new URL('./src/feedback-frame/frame.ts', import.meta.url))

/** The frame's policy: its own script and the widget's, and the service for everything the widget loads. */
export function feedback_frame_policy(feedback: FeedbackSettings | null): string {
  const origins = feedback === null ? [] : [...new Set([new URL(feedback.script_url).origin, feedback.service_url])]
  const widget_script = feedback === null ? [] : [new URL(feedback.script_url).origin]
  const list = (...sources: string[]) => [...sources, ...origins].join(' ')
  return [
    `default-src ${list("'self'")}`,
    `script-src ${["'self'", ...widget_script].join(' ')}`,
    `style-src ${list("'self'", "'unsafe-inline'")}`,
    `img-src ${list("'self'", 'data:', 'blob:')}`,
    "object-src 'none'",
    "base-uri 'none'",
  ].join('; ')
}

function escape_attribute(text: string): string {
  return text.replaceAll('&', '&amp;').replaceAll('"', '&quot;').replaceAll('<', '&lt;')
}

export function feedback_frame_html(script_path: string, feedback: FeedbackSettings | null): string {
  return [
    '<!doctype html>',
    '<html lang="en">',
    '  <head>',
    '    <meta charset="UTF-8" />',
    `    <meta http-equiv="Content-Security-Policy" content="${escape_attribute(feedback_frame_policy(feedback))}" />`,
    '    <title>Feedback</title>',
    `    <script src="${escape_attribute(script_path)}"></script>`,
    '  </head>',
    '  <body></body>',
    '</html>',
    '',
  ].join('\n')
}

/** Writes the frame page and its policy beside index.html (the frame's script is an entry of the build). */
export function feedback_frame_plugin(feedback: FeedbackSettings | null): Plugin {
  return {
    name: 'quarn-feedback-frame',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunk = Object.values(bundle).find((item) => item.type === 'chunk' && item.isEntry && item.name === FEEDBACK_FRAME_ENTRY)
      if (chunk === undefined || chunk.type !== 'chunk') this.error('feedback frame: its script entry is missing from the build')
      // A classic script cannot import; sharing a chunk with the page would make it one.
      if (chunk.imports.length > 0 || chunk.dynamicImports.length > 0) {
        this.error(`feedback frame: its script must not share code with the page (imports ${chunk.imports.join(', ')})`)
      }
      this.emitFile({ type: 'asset', fileName: FEEDBACK_FRAME_FILE, source: feedback_frame_html(`/${chunk.fileName}`, feedback) })
      this.emitFile({ type: 'asset', fileName: FEEDBACK_FRAME_POLICY_FILE, source: feedback_frame_policy(feedback) })
    },
  }
}
