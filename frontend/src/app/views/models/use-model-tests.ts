// The test states of the Models view: starting tests one at a time or all in turn, and the results that
// arrive as events. Everything lives while the view is open.
import { useCallback, useEffect, useRef, useState } from 'react'
import { error_text, invoke } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { useNativeEvent } from '@/lib/use-native-event'
import {
  detail_toggled,
  type ModelTestResult,
  pass_expired,
  test_done,
  test_not_run,
  test_started,
  type TestStates,
} from './model-tests'

export const PASS_SHOWN_MS = 2_000
export const TEST_ALL_GAP_MS = 300

export interface ModelTests {
  states: TestStates
  /** The test-all loop is between its starts. */
  runningAll: boolean
  test: (model: string) => Promise<void>
  testAll: () => Promise<void>
  toggleDetail: (model: string) => void
}

export function useModelTests(options: { models: readonly string[]; allowed: boolean; onResult: (model: string) => void }): ModelTests {
  const [states, setStates] = useState<TestStates>({})
  const [runningAll, setRunningAll] = useState(false)
  const alive = useRef(true)
  const allowed = useRef(options.allowed)
  allowed.current = options.allowed
  const models = useRef(options.models)
  models.current = options.models
  const pass_timers = useRef(new Map<string, ReturnType<typeof setTimeout>>())

  useEffect(() => {
    alive.current = true
    const timers = pass_timers.current
    return () => {
      alive.current = false
      for (const id of timers.values()) clearTimeout(id)
      timers.clear()
    }
  }, [])

  useNativeEvent<ModelTestResult>('model-test-done', (payload) => {
    if (!payload || typeof payload.model !== 'string') return
    const model = payload.model
    setStates((s) => test_done(s, payload, Date.now()))
    const timers = pass_timers.current
    clearTimeout(timers.get(model))
    timers.delete(model)
    if (typeof payload.error === 'string' || !payload.result) return
    options.onResult(model)
    if (payload.result.ok) {
      timers.set(
        model,
        setTimeout(() => {
          timers.delete(model)
          setStates((s) => pass_expired(s, model))
        }, PASS_SHOWN_MS),
      )
    }
  })

  const test = useCallback(async (model: string) => {
    if (!allowed.current || !alive.current) return
    setStates((s) => test_started(s, model))
    try {
      await invoke('test_model', { adminUrl: admin_base_url, model })
    } catch (value) {
      if (alive.current) setStates((s) => test_not_run(s, model, error_text(value), Date.now()))
    }
  }, [])

  const testAll = useCallback(async () => {
    if (!allowed.current) return
    setRunningAll(true)
    try {
      const list = [...models.current]
      for (const [index, model] of list.entries()) {
        if (!alive.current) return
        if (index > 0) await new Promise((resolve) => setTimeout(resolve, TEST_ALL_GAP_MS))
        if (!alive.current) return
        await test(model)
      }
    } finally {
      if (alive.current) setRunningAll(false)
    }
  }, [test])

  const toggleDetail = useCallback((model: string) => setStates((s) => detail_toggled(s, model)), [])

  return { states, runningAll, test, testAll, toggleDetail }
}
