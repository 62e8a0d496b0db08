// A test build's page that holds the feedback widget the way the preference dialog does: a token once the
// feedback button was pressed, and the open flag that the widget's close event clears.
import { useEffect, useState } from 'react'
import { createRoot } from 'react-dom/client'
import { FeedbackWidget } from '@/app/feedback/feedback-widget'
import { AppProviders } from '@/app/providers'
import '@/styles/index.css'

declare global {
  interface Window {
    __feedback?: { press: (token: string) => void; setOpen: (open: boolean) => void; unmount: () => void }
  }
}

function Harness() {
  const [token, setToken] = useState<string | null>(null)
  const [open, setOpen] = useState(false)
  useEffect(() => {
    window.__feedback = {
      press: (next) => {
        setToken(next)
        setOpen(true)
      },
      setOpen,
      unmount: () => setToken(null),
    }
  }, [])
  return (
    <main className="p-4 text-sm">
      <p data-testid="harness-open">{String(open)}</p>
      {token !== null && <FeedbackWidget token={token} open={open} onOpenChange={setOpen} />}
    </main>
  )
}

createRoot(document.getElementById('root')!).render(
  <AppProviders>
    <Harness />
  </AppProviders>,
)
