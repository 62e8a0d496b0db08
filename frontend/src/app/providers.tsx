import type { ReactNode } from 'react'
import { I18nextProvider } from 'react-i18next'
import { MessageDialogHost } from '@/app/message/message-dialog'
import { i18n } from '@/i18n'

/** Everything a view needs around it; tests mount views through the same providers. */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <I18nextProvider i18n={i18n}>
      {children}
      <MessageDialogHost />
    </I18nextProvider>
  )
}
