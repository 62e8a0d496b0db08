// Recognising the updater's answer that no update package is published for this platform.

const no_platform_patterns = [/fallback platforms/i, /none of .*platform/is, /no .*platform.*( found| available)/is]

export function is_no_platform_error(text: string): boolean {
  return no_platform_patterns.some((pattern) => pattern.test(text))
}
