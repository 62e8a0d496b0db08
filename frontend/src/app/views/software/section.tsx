// A titled section of the Codex panel.
import type { ReactNode } from 'react'
import { SectionLabel } from '@/components/ui/section-label'

export function Section({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col">
      <SectionLabel label={<span role="heading" aria-level={2}>{label}</span>} />
      {children}
    </section>
  )
}
