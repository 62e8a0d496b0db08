/**
 * The arguments field of the add form as a list, read the way a shell reads words, without any expansion:
 * single and double quotes group characters (quotes themselves are dropped), and a backslash keeps the
 * next blank, quote, comma or backslash literal. Arguments are separated at unquoted commas when there is
 * one (so an argument may hold blanks), otherwise at runs of unquoted white space; pieces are trimmed of
 * unquoted blanks and empty unquoted pieces are dropped. A quote left open runs to the end of the text.
 *
 * A backslash before any other character stays, so Windows paths need no doubling.
 */
const ESCAPABLE = new Set([' ', '\t', '\n', '\r', "'", '"', '\\', ','])

interface Char {
  c: string
  /** Taken literally: inside quotes or escaped. */
  literal: boolean
}

function read_chars(text: string): { chars: Char[]; quoted_at: Set<number> } {
  const chars: Char[] = []
  // Positions (in `chars`) where a quoted stretch began, so an empty "" still makes an argument.
  const quoted_at = new Set<number>()
  let quote: "'" | '"' | null = null
  const list = Array.from(text)
  for (let i = 0; i < list.length; i++) {
    const c = list[i]
    if (quote === "'") {
      if (c === "'") quote = null
      else chars.push({ c, literal: true })
    } else if (quote === '"') {
      if (c === '"') quote = null
      else if (c === '\\' && (list[i + 1] === '"' || list[i + 1] === '\\')) chars.push({ c: list[++i], literal: true })
      else chars.push({ c, literal: true })
    } else if (c === "'" || c === '"') {
      quote = c
      quoted_at.add(chars.length)
    } else if (c === '\\' && i + 1 < list.length && ESCAPABLE.has(list[i + 1])) {
      chars.push({ c: list[++i], literal: true })
    } else {
      chars.push({ c, literal: false })
    }
  }
  return { chars, quoted_at }
}

const is_blank = (ch: Char) => !ch.literal && /\s/.test(ch.c)

export function split_mcp_args(text: string): string[] {
  const { chars, quoted_at } = read_chars(text)
  const by_comma = chars.some((ch) => !ch.literal && ch.c === ',')
  const is_separator = by_comma ? (ch: Char) => !ch.literal && ch.c === ',' : is_blank
  const args: string[] = []
  let piece: Char[] = []
  let quoted = false
  const finish = () => {
    let start = 0
    let end = piece.length
    while (start < end && is_blank(piece[start])) start++
    while (end > start && is_blank(piece[end - 1])) end--
    if (end > start || quoted) args.push(piece.slice(start, end).map((ch) => ch.c).join(''))
    piece = []
    quoted = false
  }
  chars.forEach((ch, index) => {
    if (quoted_at.has(index)) quoted = true
    if (is_separator(ch)) finish()
    else piece.push(ch)
  })
  if (quoted_at.has(chars.length)) quoted = true
  finish()
  return args
}
