// Version order of the app's release texts: "v1.2.0-beta.2+build5" and the like.

type PreReleasePart = number | string

interface ParsedVersion {
  core: number[]
  pre: PreReleasePart[] | null
}

function parse_version(text: string): ParsedVersion {
  let rest = text.trim()
  if (rest.startsWith('v') || rest.startsWith('V')) rest = rest.slice(1)
  const plus = rest.indexOf('+')
  if (plus >= 0) rest = rest.slice(0, plus)
  // Anything after the second hyphen is ignored: "1.2.0-beta-2" reads as "1.2.0-beta".
  const [core, pre] = rest.split('-')
  return {
    core: core.split('.').map((part) => {
      const digits = /^\d+/.exec(part)
      return digits ? Number(digits[0]) : 0
    }),
    pre: pre === undefined ? null : pre.split('.').map((part) => (/^\d+$/.test(part) ? Number(part) : part)),
  }
}

function sign(n: number): -1 | 0 | 1 {
  return n < 0 ? -1 : n > 0 ? 1 : 0
}

function compare_pre_part(a: PreReleasePart, b: PreReleasePart): -1 | 0 | 1 {
  if (typeof a === 'number' && typeof b === 'number') return sign(a - b)
  if (typeof a === 'number') return -1
  if (typeof b === 'number') return 1
  return sign(a.localeCompare(b))
}

/** -1 when `a` is older than `b`, +1 when newer, 0 when they name the same version. */
export function compare_versions(a: string, b: string): -1 | 0 | 1 {
  const left = parse_version(a)
  const right = parse_version(b)
  for (let i = 0; i < Math.max(left.core.length, right.core.length); i++) {
    const diff = sign((left.core[i] ?? 0) - (right.core[i] ?? 0))
    if (diff !== 0) return diff
  }
  if (left.pre === null || right.pre === null) {
    if (left.pre === right.pre) return 0
    return left.pre === null ? 1 : -1
  }
  for (let i = 0; i < Math.max(left.pre.length, right.pre.length); i++) {
    if (i >= left.pre.length) return -1
    if (i >= right.pre.length) return 1
    const diff = compare_pre_part(left.pre[i], right.pre[i])
    if (diff !== 0) return diff
  }
  return 0
}
