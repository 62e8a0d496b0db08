// The rows of `list_mcp_servers`, read defensively: a failure or an odd answer is an empty list.
import { invoke } from '@/lib/native'

export interface McpServer {
  name: string
  command: string
  args: string[]
  managed: boolean
}

function server_row(value: unknown): McpServer | null {
  if (value === null || typeof value !== 'object') return null
  const row = value as Record<string, unknown>
  if (typeof row.name !== 'string') return null
  return {
    name: row.name,
    command: typeof row.command === 'string' ? row.command : '',
    args: Array.isArray(row.args) ? row.args.filter((a): a is string => typeof a === 'string') : [],
    managed: row.managed === true,
  }
}

export async function load_mcp_servers(): Promise<McpServer[]> {
  const list = await invoke<unknown>('list_mcp_servers').catch(() => [])
  return Array.isArray(list) ? list.map(server_row).filter((row): row is McpServer => row !== null) : []
}
