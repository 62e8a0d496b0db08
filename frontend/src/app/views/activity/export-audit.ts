// Saving the whole activity log as an audit file, the outcome in a message box.
import { show_message } from '@/app/message/show-message'
import { translate } from '@/i18n'
import { date_stamp } from '@/lib/date-stamp'
import { error_text, invoke } from '@/lib/native'
import { verified_save } from '@/lib/verified-save'

export async function export_audit(): Promise<void> {
  let saved: string | null
  try {
    const json = await invoke<string>('export_activity_audit')
    saved = await verified_save(
      {
        defaultPath: `quarn-activity-audit-${date_stamp()}.json`,
        filters: [{ name: 'JSON', extensions: ['json'] }],
      },
      json,
      translate('activity.exportVerifyFailed'),
    )
  } catch (value) {
    await show_message({ message: translate('activity.exportFailed', { msg: error_text(value) }), tone: 'error' })
    return
  }
  if (saved !== null) await show_message({ message: translate('activity.exportOk'), tone: 'success' })
}
