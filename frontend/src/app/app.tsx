import { AppProviders } from '@/app/providers'

// The app root; sign-in and the signed-in shell mount here.
export function App() {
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
