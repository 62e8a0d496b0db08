// MCP servers of Codex: the list, the add form, and deletion of the user's own servers.
import { type FormEvent, useCallback, useEffect, useState } from 'react'
import { useTranslation } from 'react-i18next'
import { Server } from '@/components/icons'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { ViewHeader } from '@/components/ui/view-header'
import { show_message } from '@/app/message/show-message'
import { raise_dom_event } from '@/lib/dom-events'
import { error_text, invoke } from '@/lib/native'
import { load_mcp_servers, type McpServer } from './mcp-servers'
import { split_mcp_args } from './split-mcp-args'

const input_class =
  'h-8 min-w-0 rounded-lg border border-input bg-background px-2.5 text-sm text-foreground outline-none transition-colors focus:border-foreground'

function ServerRow({ server, busy, onRemove }: { server: McpServer; busy: boolean; onRemove: () => void }) {
  const { t } = useTranslation()
  return (
    <div data-testid={`mcp-row-${server.name}`} className="flex items-center gap-3 px-3.5 py-2.5">
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate font-mono text-sm" title={server.name}>
            {server.name}
          </span>
          {server.managed && <Badge variant="brand">{t('mcp.managedTag')}</Badge>}
        </div>
        <div className="truncate font-mono text-xs text-muted-foreground" title={[server.command, ...server.args].join(' ')}>
          {[server.command, ...server.args].join(' ')}
        </div>
      </div>
      {!server.managed && (
        <Button variant="destructive" size="xs" disabled={busy} data-testid={`mcp-remove-${server.name}`} onClick={onRemove}>
          {t('mcp.delete')}
        </Button>
      )}
    </div>
  )
}

export function McpView() {
  const { t } = useTranslation()
  const [servers, setServers] = useState<McpServer[] | null>(null)
  const [name, setName] = useState('')
  const [command, setCommand] = useState('')
  const [args, setArgs] = useState('')
  const [busy, setBusy] = useState(false)

  const reload = useCallback(async () => setServers(await load_mcp_servers()), [])
  useEffect(() => {
    let live = true
    void load_mcp_servers().then((rows) => live && setServers(rows))
    return () => {
      live = false
    }
  }, [])

  const add = async (event: FormEvent) => {
    event.preventDefault()
    const wanted = { name: name.trim(), command: command.trim() }
    if (wanted.name === '' || wanted.command === '') {
      void show_message(t('mcp.nameCommandRequired'))
      return
    }
    setBusy(true)
    try {
      await invoke('add_mcp_server', { ...wanted, args: split_mcp_args(args) })
      setName('')
      setCommand('')
      setArgs('')
      raise_dom_event('quarn:mcp-changed')
      await reload()
    } catch (failure) {
      void show_message(t('mcp.addFailed', { msg: error_text(failure) }))
    } finally {
      setBusy(false)
    }
  }

  const remove = async (server: string) => {
    setBusy(true)
    try {
      await invoke('remove_mcp_server', { name: server })
      raise_dom_event('quarn:mcp-changed')
      await reload()
    } catch (failure) {
      void show_message(t('mcp.removeFailed', { msg: error_text(failure) }))
    } finally {
      setBusy(false)
    }
  }

  return (
    <div className="flex h-full flex-col">
      <ViewHeader
        icon={<Server className="size-4" aria-hidden />}
        title={t('mcp.title')}
        action={servers !== null && <Badge>{String(servers.length)}</Badge>}
      />
      <div className="flex flex-col gap-3 overflow-y-auto p-4">
        <Card className="divide-y divide-border">
          {servers !== null && servers.length === 0 && <p className="m-0 px-3.5 py-3 text-sm text-muted-foreground">{t('mcp.empty')}</p>}
          {servers?.map((server) => (
            <ServerRow key={server.name} server={server} busy={busy} onRemove={() => void remove(server.name)} />
          ))}
          <form className="flex flex-col gap-2 px-3.5 py-3" onSubmit={(event) => void add(event)}>
            <h2 className="m-0 text-xs font-medium text-muted-foreground">{t('mcp.addTitle')}</h2>
            <div className="grid gap-2 sm:grid-cols-2">
              <input
                className={input_class}
                data-testid="mcp-add-name"
                aria-label={t('mcp.namePlaceholder')}
                placeholder={t('mcp.namePlaceholder')}
                value={name}
                onChange={(e) => setName(e.target.value)}
              />
              <input
                className={input_class}
                data-testid="mcp-add-command"
                aria-label={t('mcp.commandPlaceholder')}
                placeholder={t('mcp.commandPlaceholder')}
                value={command}
                onChange={(e) => setCommand(e.target.value)}
              />
            </div>
            <div className="flex gap-2">
              <input
                className={`${input_class} flex-1`}
                data-testid="mcp-add-args"
                aria-label={t('mcp.argsPlaceholder')}
                placeholder={t('mcp.argsPlaceholder')}
                value={args}
                onChange={(e) => setArgs(e.target.value)}
              />
              <Button type="submit" variant="brand" disabled={busy} data-testid="mcp-add-submit">
                {t(busy ? 'mcp.adding' : 'mcp.add')}
              </Button>
            </div>
          </form>
        </Card>
        <p className="m-0 px-0.5 text-xs text-muted-foreground">{t('mcp.footnote')}</p>
      </div>
    </div>
  )
}
