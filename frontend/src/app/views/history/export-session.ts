// Saving one session as Markdown: the command's text through the verified save, the outcome in a message box.
import { show_message } from '@/app/message/show-message'
import { translate } from '@/i18n'
import { error_text, invoke } from '@/lib/native'
import { verified_save } from '@/lib/verified-save'
import { session_file_name } from './export-name'
import type { SessionRow } from './sessions'

export async function export_session(session: Pick<SessionRow, 'id' | 'thread_name'>): Promise<void> {
  let saved: string | null
  try {
    const markdown = await invoke<string>('export_session_markdown', { id: session.id })
    saved = await verified_save(
      {
        defaultPath: session_file_name(session.thread_name ?? '', session.id),
        filters: [{ name: 'Markdown', extensions: ['md'] }],
      },
      markdown,
      translate('history.exportVerifyFailed'),
    )
  } catch (value) {
    await show_message({ message: translate('history.exportFailed', { msg: error_text(value) }), tone: 'error' })
    return
  }
  if (saved !== null) await show_message({ message: translate('history.exportOk'), tone: 'success' })
}
