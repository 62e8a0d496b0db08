// When the user last started an app update check by hand, and the texts that show it.
import { useEffect, useState } from 'react'
import { on_dom_event, raise_dom_event } from '@/lib/dom-events'
import { read_stored, storage_keys } from '@/lib/storage'

type Translate = (key: string, values?: Record<string, unknown>) => string

function stored_time(text: string | null): number | null {
  if (text === null || text.trim() === '') return null
  const value = Number(text)
  return Number.isFinite(value) && value > 0 ? value : null
}

export function read_last_update_check(): number | null {
  return stored_time(read_stored(storage_keys.update_last_checked))
}

/** Stores the time of a check started by hand and tells the page; a refused write tells nobody. */
export function record_update_check(time: number = Date.now()): void {
  try {
    window.localStorage.setItem(storage_keys.update_last_checked, String(time))
  } catch {
    return
  }
  raise_dom_event('quarn:update-checked', time)
}

/** The stored time, following checks of this page and the storage of other windows. */
export function use_last_update_check(): number | null {
  const [time, setTime] = useState(read_last_update_check)
  useEffect(() => {
    const stop = on_dom_event('quarn:update-checked', (detail) => {
      if (typeof detail === 'number') setTime(detail)
    })
    const on_storage = (event: StorageEvent) => {
      if (event.key === storage_keys.update_last_checked) setTime(stored_time(event.newValue))
    }
    window.addEventListener('storage', on_storage)
    return () => {
      stop()
      window.removeEventListener('storage', on_storage)
    }
  }, [])
  return time
}

/** How long ago `time` was, in the largest whole unit; a time in the future counts as now. */
export function age_text(time: number, t: Translate, now: number = Date.now()): string {
  const seconds = Math.max(0, Math.round((now - time) / 1000))
  if (seconds < 60) return t('update.agoJustNow')
  if (seconds < 3600) return t('update.agoMinutes', { n: Math.floor(seconds / 60) })
  if (seconds < 86_400) return t('update.agoHours', { n: Math.floor(seconds / 3600) })
  return t('update.agoDays', { n: Math.floor(seconds / 86_400) })
}

export function last_check_text(time: number | null, t: Translate, now: number = Date.now()): string {
  return time === null ? t('update.lastCheckedNever') : t('update.lastChecked', { rel: age_text(time, t, now) })
}

/** The local time as YYYY-MM-DD HH:MM, or the empty text without a time. */
export function last_check_stamp(time: number | null): string {
  if (time === null) return ''
  const d = new Date(time)
  const two = (n: number) => String(n).padStart(2, '0')
  return `${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`
}
