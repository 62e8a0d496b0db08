// Tells the boot script that a usable screen is on view: the marked screen and a control inside it are
// visible within a few animation frames.
import { useEffect } from 'react'
import { boot_ready, boot_report } from '@/lib/boot'

export type ScreenKind = 'login' | 'workspace'

const CONTROLS: Record<ScreenKind, string> = {
  login: "input, button, [role='button'], [role='alert']",
  workspace: "main, nav, button, input, [role='button']",
}

const TRIES = 4

export function is_visible(element: Element | null): boolean {
  if (!element) return false
  const box = element.getBoundingClientRect()
  if (!Number.isFinite(box.width) || !Number.isFinite(box.height) || box.width < 1 || box.height < 1) return false
  const style = getComputedStyle(element)
  return style.display !== 'none' && style.visibility !== 'hidden' && style.opacity !== '0'
}

function screen_ready(kind: ScreenKind): boolean {
  const target = document.querySelector(`[data-quarn-ui-ready="${kind}"]`)
  return is_visible(target) && is_visible(target?.querySelector(CONTROLS[kind]) ?? null)
}

export function useUiReadySentinel(kind: ScreenKind | null): void {
  useEffect(() => {
    if (kind === null) return
    let frame = 0
    let tries = 0
    const attempt = () => {
      tries += 1
      if (screen_ready(kind)) {
        boot_ready(kind)
        return
      }
      if (tries >= TRIES) {
        boot_report('ui-sentinel-hidden', kind)
        return
      }
      frame = requestAnimationFrame(attempt)
    }
    frame = requestAnimationFrame(attempt)
    return () => cancelAnimationFrame(frame)
  }, [kind])
}
