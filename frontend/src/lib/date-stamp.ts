/** The local date as "YYYYMMDD", the stamp in the default names of exported files. */
export function date_stamp(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0')
  return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`
}
