// The feedback frame page: a document of its own in the build, with its own content policy. Its script is
// inline and admitted by its hash: the frame has no origin of its own ('self' matches nothing there in
// every engine), and an inline script needs no fetch from that opaque origin.
import { createHash } from 'node:crypto'
import { fileURLToPath } from 'node:url'
import type { Plugin } from 'vite'
import type { FeedbackSettings } from './build-settings.ts'

export const FEEDBACK_FRAME_ENTRY = 'feedback-frame'
export const FEEDBACK_FRAME_FILE = 'feedback-frame.html'
/** The frame document's policy, for the native host to send with that document in place of the page's. */
export const FEEDBACK_FRAME_POLICY_FILE = 'feedback-frame.content-security-policy.txt'
export const feedback_frame_source = fileURLToPath(new URL('./src/feedback-frame/frame.ts', import.meta.url))

export function script_hash(code: string): string {
  return `'sha256-${createHash('sha256').update(code, 'utf8').digest('base64')}'`
}

/** The frame's policy: its own inline script and the widget's, and the service for what the widget loads. */
export function feedback_frame_policy(feedback: FeedbackSettings | null, frame_script_hash: string): string {
  const widget = feedback === null ? [] : [new URL(feedback.script_url).origin]
  const origins = feedback === null ? [] : [...new Set([...widget, feedback.service_url])]
  const list = (...sources: string[]) => [...sources, ...origins].join(' ') || "'none'"
  return [
    `default-src ${list()}`,
    `script-src ${[frame_script_hash, ...widget].join(' ')}`,
    `style-src ${list("'unsafe-inline'")}`,
    `img-src ${list('data:', 'blob:')}`,
    "object-src 'none'",
    "base-uri 'none'",
    // A nested frame's navigation reaches the host as the main frame's and would go to the system browser;
    // forms do not fall back to default-src and the sandbox allows them.
    "frame-src 'none'",
    "form-action 'none'",
  ].join('; ')
}

function escape_attribute(text: string): string {
  return text.replaceAll('&', '&amp;').replaceAll('"', '&quot;').replaceAll('<', '&lt;')
}

export function feedback_frame_html(script: string, policy: string): string {
  // The script's text goes in as it is (its hash is over these bytes); nothing in it may end the element.
  if (/<\/script/i.test(script) || script.includes('<!--')) throw new Error('feedback frame: its script cannot be inlined as it is')
  return [
    '<!doctype html>',
    '<html lang="en">',
    '  <head>',
    '    <meta charset="UTF-8" />',
    `    <meta http-equiv="Content-Security-Policy" content="${escape_attribute(policy)}" />`,
    '    <title>Feedback</title>',
    `    <script>${script}</script>`,
    '  </head>',
    '  <body></body>',
    '</html>',
    '',
  ].join('\n')
}

/** Turns the frame script's entry into the frame page with its script inline, and writes the page's policy. */
export function feedback_frame_plugin(feedback: FeedbackSettings | null): Plugin {
  return {
    name: 'quarn-feedback-frame',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunk = Object.values(bundle).find((item) => item.type === 'chunk' && item.isEntry && item.name === FEEDBACK_FRAME_ENTRY)
      if (chunk === undefined || chunk.type !== 'chunk') this.error('feedback frame: its script entry is missing from the build')
      // An inline classic script cannot import; sharing a chunk with the page would make it one.
      if (chunk.imports.length > 0 || chunk.dynamicImports.length > 0) {
        this.error(`feedback frame: its script must not share code with the page (imports ${chunk.imports.join(', ')})`)
      }
      delete bundle[chunk.fileName]
      const script = chunk.code.trim()
      const policy = feedback_frame_policy(feedback, script_hash(script))
      this.emitFile({ type: 'asset', fileName: FEEDBACK_FRAME_FILE, source: feedback_frame_html(script, policy) })
      this.emitFile({ type: 'asset', fileName: FEEDBACK_FRAME_POLICY_FILE, source: policy })
    },
  }
}
