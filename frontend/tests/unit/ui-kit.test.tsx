import { fireEvent, screen } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import { Server } from '@/components/icons'
import { Button } from '@/components/ui/button'
import { EmptyState } from '@/components/ui/empty-state'
import { QrCode, qr_path } from '@/components/ui/qr-code'
import { StatTile } from '@/components/ui/stat-tile'
import { renderPage } from '../support/render-page'

describe('Button', () => {
  it('never submits a surrounding form unless asked to', () => {
    const submit = vi.fn((e: Event) => e.preventDefault())
    renderPage(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <Button>plain</Button>
        <Button type="submit">send</Button>
      </form>,
    )
    fireEvent.click(screen.getByText('plain'))
    expect(submit).not.toHaveBeenCalled()
    fireEvent.click(screen.getByText('send'))
    expect(submit).toHaveBeenCalledTimes(1)
  })

  it('names its variant and size and passes other attributes on', () => {
    renderPage(
      <Button variant="ghost" size="icon-sm" aria-current="page" data-testid="nav" title="hint">
        x
      </Button>,
    )
    const button = screen.getByTestId('nav')
    expect(button.dataset).toMatchObject({ variant: 'ghost', size: 'icon-sm' })
    expect(button.getAttribute('aria-current')).toBe('page')
    expect(button.title).toBe('hint')
    expect(button.getAttribute('type')).toBe('button')
  })

  it('ignores presses while disabled', () => {
    const click = vi.fn()
    renderPage(
      <Button disabled onClick={click}>
        off
      </Button>,
    )
    fireEvent.click(screen.getByText('off'))
    expect(click).not.toHaveBeenCalled()
  })
})

describe('StatTile', () => {
  it('shows only the first row and the value without the optional parts', () => {
    const { container } = renderPage(<StatTile icon={<Server />} label="Gateway" value="OK" />)
    const card = container.firstElementChild as HTMLElement
    expect(card.children).toHaveLength(2)
    expect(card.querySelector('[data-status]')).toBeNull()
    expect(card.textContent).toBe('GatewayOK')
  })

  it('adds the status dot, sub line and action when given', () => {
    const { container } = renderPage(
      <StatTile icon={<Server />} label="Gateway" value="OK" sub="3 models" status="warn" action={<Button>go</Button>} />,
    )
    const card = container.firstElementChild as HTMLElement
    expect(card.children).toHaveLength(4)
    expect(card.querySelector('[data-status="warn"]')).not.toBeNull()
  })
})

describe('EmptyState', () => {
  it.each([
    ['zh', '数据接入中，敬请期待'],
    ['en', 'Live data coming soon'],
  ] as const)('always shows the coming-soon line in the current language (%s)', (language, text) => {
    renderPage(<EmptyState label="nothing" />, { language })
    expect(screen.getByText(text)).toBeTruthy()
  })
})

describe('QrCode', () => {
  it('keeps the image size and grows the symbol for a long value', () => {
    const short = renderPage(<QrCode value="HELLO" />).container.querySelector('svg') as SVGElement
    const long_value = `http://192.168.1.20:8777/?code=428913&pad=${'x'.repeat(300)}`
    const long = renderPage(<QrCode value={long_value} size={144} />).container.querySelector('svg') as SVGElement
    expect(short.getAttribute('width')).toBe('144')
    expect(long.getAttribute('width')).toBe('144')
    expect(long.getAttribute('height')).toBe('144')
    expect(short.getAttribute('viewBox')).toBe('0 0 25 25') // version 1 (21 modules) and a 2-module quiet zone
    expect(Number(long.getAttribute('viewBox')?.split(' ')[2])).toBeGreaterThan(25)
    expect(short.getAttribute('role')).toBe('img')
    expect(short.getAttribute('shape-rendering')).toBe('crispEdges')
  })

  it('leaves a quiet zone of 2 modules on each side', () => {
    const { modules, path } = qr_path('https://admin.quarn.example/pair?code=123456')
    const cells = [...path.matchAll(/M(\d+) (\d+)/g)].map((m) => [Number(m[1]), Number(m[2])])
    const xs = cells.map(([x]) => x)
    const ys = cells.map(([, y]) => y)
    expect(Math.min(...xs)).toBe(2)
    expect(Math.min(...ys)).toBe(2)
    expect(Math.max(...xs)).toBe(modules - 3)
    expect(Math.max(...ys)).toBe(modules - 3)
  })

  it('draws with the theme colours unless told otherwise', () => {
    const { container } = renderPage(<QrCode value="1234" foreground="#000" />)
    expect(container.querySelector('rect')?.getAttribute('fill')).toBe('var(--card)')
    expect(container.querySelector('path')?.getAttribute('fill')).toBe('#000')
  })
})
