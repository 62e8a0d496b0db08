// The receipt the Models view keeps in the models-interaction fixture mode: which rows it clicked, which
// rows results came back for, and whether concurrent results were routed to the rows that asked.

export interface FixtureEntry {
  event: string
  model: string | null
  detail: string | null
}

export interface FixtureRecord {
  startedAt: number
  actionModels: string[]
  resultModels: Set<string>
  verdictRecorded: boolean
}

export function start_record(now: number): FixtureRecord {
  return { startedAt: now, actionModels: [], resultModels: new Set(), verdictRecorded: false }
}

/** Whole milliseconds since the record started; a clock that went back counts as 0. */
export function elapsed_ms(record: FixtureRecord, now: number): number {
  const elapsed = Math.round(now - record.startedAt)
  return Number.isFinite(elapsed) && elapsed > 0 ? elapsed : 0
}

/** Notes a result for `model` and gives the entries to record; the verdict is given once. */
export function note_result(record: FixtureRecord, model: string): FixtureEntry[] {
  record.resultModels.add(model)
  const entries: FixtureEntry[] = [{ event: 'result-event', model, detail: null }]
  const actions = new Set(record.actionModels)
  if (!record.verdictRecorded && actions.size >= 2 && record.resultModels.size >= 2) {
    record.verdictRecorded = true
    const routed = [...actions].every((m) => record.resultModels.has(m))
    entries.push({
      event: routed ? 'concurrency-routed' : 'concurrency-routing-failed',
      model: null,
      detail: `expected=${record.actionModels.join(',')}`,
    })
  }
  return entries
}
