// A text field that starts from a native read. What the user typed wins over a read that answers late, and
// the field may only be saved once the read has answered: saving the blank it starts as could erase a file.
import { useEffect, useRef, useState } from 'react'
import { invoke } from '@/lib/native'

export interface ReadField {
  value: string
  edit: (value: string) => void
  /** The read answered; false while it is under way and after it failed. */
  read: boolean
}

export function useReadField(command: string): ReadField {
  const [value, setValue] = useState('')
  const [read, setRead] = useState(false)
  const edited = useRef(false)
  useEffect(() => {
    let shown = true
    invoke<string | null>(command).then(
      (content) => {
        if (!shown) return
        if (!edited.current) setValue(typeof content === 'string' ? content : '')
        setRead(true)
      },
      () => {},
    )
    return () => {
      shown = false
    }
  }, [command])
  const edit = (next: string) => {
    edited.current = true
    setValue(next)
  }
  return { value, edit, read }
}
