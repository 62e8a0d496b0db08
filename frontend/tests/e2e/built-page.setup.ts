// Builds the page with the shared settings once per run of the browser tests; every file that serves that
// build serves this folder, and a file with settings or pages of its own builds its own.
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { TestProject } from 'vitest/node'
import { build_page } from './page-build'

declare module 'vitest' {
  export interface ProvidedContext {
    built_page_dir: string
  }
}

export default async function setup(project: TestProject): Promise<() => void> {
  const out_dir = mkdtempSync(join(tmpdir(), 'quarn-page-'))
  await build_page(out_dir)
  project.provide('built_page_dir', out_dir)
  return () => rmSync(out_dir, { recursive: true, force: true })
}
