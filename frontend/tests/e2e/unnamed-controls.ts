// axe-core's naming rules over a page: every control, switch, field and frame must have an accessible name.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import type { Page } from 'playwright-core'

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')
const naming_rules = ['button-name', 'aria-toggle-field-name', 'label', 'input-button-name', 'link-name', 'frame-title', 'aria-input-field-name']

/** The controls axe-core finds without an accessible name, as "rule: target". */
export async function unnamed_controls(page: Page): Promise<string[]> {
  // Evaluated by the test, so the page's policy does not stop it.
  await page.evaluate(axe_source)
  return page.evaluate(async (rules) => {
    type Result = { violations: Array<{ id: string; nodes: Array<{ target: string[] }> }> }
    const axe = (window as unknown as { axe: { run: (context: unknown, options: unknown) => Promise<Result> } }).axe
    const result = await axe.run(document, { runOnly: { type: 'rule', values: rules } })
    return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}`))
  }, naming_rules)
}
