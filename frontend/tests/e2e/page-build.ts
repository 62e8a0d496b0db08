// Building the page for the browser tests into a folder of their own (never dist/).
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'

export const frontend_root = fileURLToPath(new URL('../..', import.meta.url))
export const config_file = join(frontend_root, 'vite.config.ts')

/** Builds the page into `out_dir`; `pages` (name to HTML file) are merged into the configuration's own inputs. */
export async function build_page(out_dir: string, pages?: Record<string, string>): Promise<void> {
  const input = pages === undefined ? {} : { rollupOptions: { input: pages } }
  await build({ configFile: config_file, root: frontend_root, logLevel: 'error', build: { outDir: out_dir, emptyOutDir: true, ...input } })
}
