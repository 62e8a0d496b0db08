// Feedback: a fresh sign-on token from the admin server opens the hosted feedback widget with it.
import { useState } from 'react'
import { useTranslation } from 'react-i18next'
import { FeedbackWidget } from '@/app/feedback/feedback-widget'
import { Button } from '@/components/ui/button'
import { error_text, request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import { read_sso_token } from './feedback-token'
import { PrefRow } from './pref-row'

export function FeedbackRow() {
  const { t } = useTranslation()
  const [token, setToken] = useState<string | null>(null)
  const [open, setOpen] = useState(false)
  const [error, setError] = useState('')
  const [fetching, setFetching] = useState(false)

  const press = async () => {
    setError('')
    setFetching(true)
    try {
      // A new token restarts the widget; a failed request leaves it as it was.
      setToken(read_sso_token(await request<unknown>('feedback_token', { adminUrl: admin_base_url })))
      setOpen(true)
    } catch (failure) {
      setError(error_text(failure))
    } finally {
      setFetching(false)
    }
  }

  return (
    <PrefRow
      label={t('preference.rows.feedback')}
      description={<span data-testid="pref-feedback-desc">{error !== '' ? error : t('preference.rows.feedbackDesc')}</span>}
    >
      <Button size="xs" variant="outline" disabled={fetching} onClick={press} data-testid="pref-open-feedback">
        {t('preference.rows.openFeedback')}
      </Button>
      {token !== null && <FeedbackWidget token={token} open={open} onOpenChange={setOpen} />}
    </PrefRow>
  )
}
