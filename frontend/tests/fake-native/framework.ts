// In-page fakes of the framework's own commands: the save dialog and text files, the opener, the app's
// version and relaunch, and the updater with scripted download events. Self-contained (see FakeExtension).
import type { FakeExtension, FakeNative } from './fake-native'

export interface UpdaterEvent {
  event: 'Started' | 'Progress' | 'Finished'
  data?: { contentLength?: number | null; chunkLength?: number }
}

export interface FrameworkConfig {
  /** What the save dialog answers: a path, or null as a cancel. */
  savePath?: string | null
  /** Files there before the page starts, by path. */
  files?: Record<string, string>
  /** "silent": writes answer OK and change nothing; "error": writes fail with `writeError`. */
  writeMode?: 'normal' | 'silent' | 'error'
  writeError?: string
  /** Reads fail (the file cannot be read back). */
  readFails?: boolean
  /** The opener refuses with this text. */
  openError?: string
  appVersion?: string
  /** What the updater's check answers: null (no update) or the update. */
  update?: { version: string; currentVersion?: string; date?: string; body?: string } | null
  checkError?: string
  /** The events a download sends, `stepMs` apart, before it answers (or fails with `installError`). */
  progress?: UpdaterEvent[]
  stepMs?: number
  installError?: string
}

/** What the fake keeps, under `native.extras.framework`. */
export interface FrameworkState {
  config: FrameworkConfig
  files: Record<string, string>
  opened: string[]
  restarts: number
}

export const framework_fakes: FakeExtension<FrameworkConfig> = (native, given) => {
  const config = { writeMode: 'normal', ...given } as FrameworkConfig
  const state: FrameworkState = { config, files: { ...(given.files ?? {}) }, opened: [], restarts: 0 }
  native.extras.framework = state
  const after = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))
  const text = (args: Record<string, unknown>, key: string) => (typeof args[key] === 'string' ? (args[key] as string) : '')

  native.set('plugin:dialog|save', () => (state.config.savePath === undefined ? null : state.config.savePath))
  native.set('plugin:fs|write_text_file', (args) => {
    if (state.config.writeMode === 'error') throw state.config.writeError ?? 'cannot write'
    if (state.config.writeMode !== 'silent') state.files[text(args, 'path')] = text(args, 'contents')
    return null
  })
  native.set('plugin:fs|read_text_file', (args) => {
    const path = text(args, 'path')
    if (state.config.readFails || !(path in state.files)) throw `cannot read ${path}`
    return state.files[path]
  })
  native.set('plugin:opener|open_url', (args) => {
    if (state.config.openError !== undefined) throw state.config.openError
    state.opened.push(text(args, 'url'))
    return null
  })
  native.set('plugin:app|version', () => state.config.appVersion ?? '0.0.0')
  native.set('plugin:process|restart', () => {
    state.restarts += 1
    return null
  })
  native.set('plugin:updater|check', () => {
    if (state.config.checkError !== undefined) throw state.config.checkError
    return state.config.update ?? null
  })
  native.set('plugin:updater|download_and_install', async (args, fake: FakeNative) => {
    const channel = text(args, 'onEvent')
    for (const record of state.config.progress ?? []) {
      await after(state.config.stepMs ?? 0)
      fake.emit(channel, record)
    }
    if (state.config.installError !== undefined) throw state.config.installError
    return null
  })
}

/** The framework fakes' state of a fake made in this process or read inside a page. */
export function framework_state(native: FakeNative): FrameworkState {
  return native.extras.framework as FrameworkState
}
