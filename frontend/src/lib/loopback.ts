// Which hosts are this machine. Shared by the page and its build (which reads it from Node), so it
// imports nothing.

/** 127.0.0.0/8, ::1 and localhost: the hosts where plain http stays on this machine. */
export function is_loopback_host(hostname: string): boolean {
  const host = hostname.toLowerCase()
  if (host === 'localhost' || host === '[::1]') return true
  const octets = host.split('.')
  return octets.length === 4 && octets[0] === '127' && octets.every((o) => /^\d{1,3}$/.test(o) && Number(o) <= 255)
}
