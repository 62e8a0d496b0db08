import { useEffect } from 'react'
import { AppProviders } from '@/app/providers'
import { boot_report } from '@/lib/boot'

// Once per page load, also under StrictMode's doubled effects.
let root_commit_reported = false

// The app root; sign-in and the signed-in shell mount here.
export function App() {
  useEffect(() => {
    if (root_commit_reported) return
    root_commit_reported = true
    boot_report('root-committed')
  }, [])
  return (
    <AppProviders>
      <div className="container">
        <h1 className="brand">
          <span className="brand-logo" role="img" aria-label="Quarn" />
        </h1>
      </div>
    </AppProviders>
  )
}
