// Records the native side sends that several parts of the page read.

export interface CodexStatus {
  installed: boolean
  version: string | null
  running: boolean
  auto_update: boolean
}
