import { act, render, screen } from '@testing-library/react'
import { Suspense } from 'react'
import { expect, it, vi } from 'vitest'
import { preload_view_chunks, view_chunk } from '@/app/shell/view-chunks'

function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => (resolve = r))
  return { promise, resolve }
}

const Shown = ({ label }: { label: string }) => <p>{label}</p>

it('shows a view once its chunk is in, and at once, without the fallback, when it was fetched before', async () => {
  const chunk = deferred<{ Shown: typeof Shown }>()
  const View = view_chunk(() => chunk.promise, (m) => m.Shown)
  const first = render(
    <Suspense fallback={<p>waiting</p>}>
      <View label="first" />
    </Suspense>,
  )
  expect(screen.getByText('waiting')).toBeTruthy()
  await act(async () => chunk.resolve({ Shown }))
  expect(await screen.findByText('first')).toBeTruthy()
  first.unmount()

  const Other = view_chunk(() => Promise.resolve({ Shown }), (m) => m.Shown)
  await preload_view_chunks()
  render(
    <Suspense fallback={<p>waiting</p>}>
      <Other label="fetched before" />
    </Suspense>,
  )
  expect(screen.getByText('fetched before')).toBeTruthy()
  expect(screen.queryByText('waiting')).toBeNull()
})

it('fetches a chunk again after a failed fetch, and only once after it came', async () => {
  const load = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue({ Shown })
  view_chunk(load, (m: { Shown: typeof Shown }) => m.Shown)
  await preload_view_chunks()
  await preload_view_chunks()
  await preload_view_chunks()
  expect(load).toHaveBeenCalledTimes(2)
})
