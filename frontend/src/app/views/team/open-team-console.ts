// Opens a web-console page signed in.
export function open_team_console(_path: string): Promise<void> {
  return Promise.reject(new Error('console link unavailable'))
}
