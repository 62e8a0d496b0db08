// The app's version as the platform reports it; empty until it answers (and after a failed answer).
import { useEffect, useState } from 'react'
import { invoke } from '@/lib/native'

export async function read_app_version(): Promise<string> {
  try {
    const version = await invoke<unknown>('plugin:app|version')
    return typeof version === 'string' ? version : ''
  } catch {
    return ''
  }
}

export function use_app_version(): string {
  const [version, setVersion] = useState('')
  useEffect(() => {
    let gone = false
    void read_app_version().then((v) => {
      if (!gone) setVersion(v)
    })
    return () => {
      gone = true
    }
  }, [])
  return version
}
