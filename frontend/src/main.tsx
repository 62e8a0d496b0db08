import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import '@/styles/index.css'
import { App } from '@/app/app'
import { install_error_capture } from '@/app/root/error-capture'

// Before the first render, so that an error while rendering is recorded too.
install_error_capture()

const root = document.getElementById('root')
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  )
}
