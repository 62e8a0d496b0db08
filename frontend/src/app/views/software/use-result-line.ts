// A result line under a button: shown when an attempt ends and removed 4 s later.
import { useEffect, useRef, useState } from 'react'

export const RESULT_LINE_MS = 4_000

export interface ResultLine {
  text: string
  failed: boolean
}

export function useResultLine<T = ResultLine>(): [T | null, (line: T) => void] {
  const [line, setLine] = useState<T | null>(null)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current)
    },
    [],
  )
  const show = (next: T) => {
    if (timer.current !== null) clearTimeout(timer.current)
    setLine(next)
    timer.current = setTimeout(() => {
      timer.current = null
      setLine(null)
    }, RESULT_LINE_MS)
  }
  return [line, show]
}
