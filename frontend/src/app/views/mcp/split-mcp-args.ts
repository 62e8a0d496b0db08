/**
 * The arguments field of the add form as a list: split at commas when there is one (so an argument may
 * hold blanks), otherwise at runs of white space; pieces are trimmed and empty ones dropped.
 */
export function split_mcp_args(text: string): string[] {
  const pieces = text.includes(',') ? text.split(',') : text.split(/\s+/)
  return pieces.map((piece) => piece.trim()).filter((piece) => piece !== '')
}
