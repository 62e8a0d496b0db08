import { act, fireEvent, screen, waitFor } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { DashboardContext } from '@/app/dashboard/contexts'
import { useDashboard } from '@/app/dashboard/use-dashboard'
import { McpView } from '@/app/views/mcp/mcp-view'
import { renderPage } from '../support/render-page'

function ShellWithMcp() {
  const { data } = useDashboard()
  return (
    <DashboardContext.Provider value={data}>
      <output data-testid="mcp-count">{data.enhancements.mcpServers}</output>
      <McpView />
    </DashboardContext.Provider>
  )
}

const server = (name: string) => ({ name, command: 'npx', args: [], managed: false })

describe("the dashboard's MCP count", () => {
  it('follows an add and a remove in the MCP view', async () => {
    let servers = [server('one')]
    renderPage(<ShellWithMcp />, {
      native: {
        activity_log: { result: [] },
        list_mcp_servers: () => servers,
        add_mcp_server: (args) => {
          servers = [...servers, server(String(args.name))]
          return null
        },
        remove_mcp_server: (args) => {
          servers = servers.filter((s) => s.name !== args.name)
          return null
        },
      },
    })
    await waitFor(() => expect(screen.getByTestId('mcp-count').textContent).toBe('1'))
    fireEvent.change(screen.getByTestId('mcp-add-name'), { target: { value: 'two' } })
    fireEvent.change(screen.getByTestId('mcp-add-command'), { target: { value: 'npx' } })
    await act(async () => fireEvent.click(screen.getByTestId('mcp-add-submit')))
    await waitFor(() => expect(screen.getByTestId('mcp-count').textContent).toBe('2'))
    servers = []
    await act(async () => fireEvent.click(await screen.findByTestId('mcp-remove-two')))
    await waitFor(() => expect(screen.getByTestId('mcp-count').textContent).toBe('0'))
  })
})

describe('MCP add form', () => {
  it('sends a quoted argument with blanks as one argument, without its quotes', async () => {
    const { native } = renderPage(<McpView />, { native: { list_mcp_servers: { result: [] }, add_mcp_server: { result: null } } })
    fireEvent.change(screen.getByTestId('mcp-add-name'), { target: { value: 'files' } })
    fireEvent.change(screen.getByTestId('mcp-add-command'), { target: { value: 'npx' } })
    fireEvent.change(screen.getByTestId('mcp-add-args'), { target: { value: '-y srv "/Users/a/My Files"' } })
    await act(async () => fireEvent.click(screen.getByTestId('mcp-add-submit')))
    expect(native.callsOf('add_mcp_server').map((c) => c.args)).toEqual([{ name: 'files', command: 'npx', args: ['-y', 'srv', '/Users/a/My Files'] }])
  })
})
