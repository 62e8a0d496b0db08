// The gateway tile's self-test: the shell's one run, shown in its results panel.
import { useTranslation } from 'react-i18next'
import { useSelftest } from '@/app/selftest/selftest-context'
import { LoaderCircle, Stethoscope } from '@/components/icons'
import { Button } from '@/components/ui/button'

export function SelftestButton({ ready }: { ready: boolean }) {
  const { t } = useTranslation()
  const { open, running } = useSelftest()
  return (
    <Button variant={ready ? 'brand' : 'outline'} size="sm" data-testid="overview-selftest" disabled={running} onClick={open}>
      {running ? <LoaderCircle className="size-3.5 animate-spin" aria-hidden /> : <Stethoscope className="size-3.5" aria-hidden />}
      {running ? t('overview.selftesting') : t('overview.selftest')}
    </Button>
  )
}
