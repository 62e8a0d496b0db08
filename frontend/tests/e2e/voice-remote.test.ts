// The Voice and Remote views in chromium over the fake native side: a real WebRTC call against a second
// peer connection in the page that stands in for the voice sidecar, and the LAN bridge's switch.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import jsQR from 'jsqr'
import type { Browser, Page } from 'playwright-core'
import { PNG } from 'pngjs'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { type CommandTable, fake_native_init_script } from '../fake-native'
import { launch_browser, screenshot_dir, start_built_page } from './browser'
import { hold } from './held-answer'

type Lang = 'zh' | 'en'
type Scheme = 'light' | 'dark'

const dictionaries = Object.fromEntries(
  (['zh', 'en'] as const).map((lang) => [lang, JSON.parse(readFileSync(new URL(`../../src/locales/${lang}.json`, import.meta.url), 'utf8'))]),
) as Record<Lang, Record<string, unknown>>

function tx(lang: Lang, key: string): string {
  const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], dictionaries[lang])
  if (typeof value !== 'string') throw new Error(`no text ${key}`)
  return value
}

const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']
const MAC_AGENT =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15'
const SIDECAR = 'http://127.0.0.1:41234'
const LAN_URL = 'http://192.168.1.20:8777/'
const PAIR_CODE = '428913'

let browser: Browser
let built: Awaited<ReturnType<typeof start_built_page>>

beforeAll(async () => {
  ;[browser, built] = await Promise.all([launch_browser(MEDIA_FLAGS), start_built_page()])
})

afterAll(async () => {
  await Promise.all([browser?.close(), built?.close()])
})

function signed_in(extra: CommandTable = {}): CommandTable {
  return {
    get_logged_in_user: { reply: 'login-status-result', data: 'user-1' },
    'plugin:app|version': { result: '0.7.2035' },
    'plugin:deep-link|get_current': { result: null },
    keychain_get: { result: 'ws-me' },
    list_workspaces: {
      reply: 'list-workspaces-result',
      data: { workspaces: [{ id: 'ws-me', name: 'Ada Personal', type: 'personal', role: 'owner', is_active: true }], active_workspace_id: 'ws-me' },
    },
    me_profile: { reply: 'me-profile-result', data: JSON.stringify({ email: 'ada@example.com', workspace: { id: 'ws-me', name: 'Ada Personal' } }) },
    sync_prefs: { reply: 'prefs-sync-result', data: 'ok' },
    codex_status: { result: { installed: true, version: '26.1.0', running: false, auto_update: true } },
    bridge_status: { result: { running: false, url: null, pair_code: null, codex_cdp: false } },
    relay_status: { result: false },
    voice_sidecar_status: { result: { running: false, starting: false, pid: null, base_url: null, backend_base_url: null } },
    voice_sidecar_start: { reply: 'voice-sidecar-result', data: { running: true, starting: false, pid: 4242, base_url: SIDECAR } },
    voice_sidecar_stop: { reply: 'voice-sidecar-result', data: { running: false, starting: false } },
    voice_sidecar_local_token: { result: 'local-token-0123' },
    voice_sidecar_delete_call: { reply: 'voice-sidecar-call-delete-result', data: true },
    ...extra,
  }
}

// Runs inside the page (self-contained): answers `voice_sidecar_call` from a second peer connection that
// sends a tone back, keeps the events channel it is offered on `window.__sidecar`, and holds the answer
// while `window.__holdAnswer` is set.
function install_fake_sidecar(location: string) {
  interface Fake {
    set(cmd: string, entry: unknown): void
    reply(event: string, reqId: string, outcome: { ok: boolean; data?: unknown; error?: string | null }): void
  }
  const win = window as unknown as {
    __fakeNative: Fake
    __sidecar: { pc: RTCPeerConnection | null; channel: RTCDataChannel | null; release: (() => void) | null }
    __holdAnswer?: boolean
    __streams: MediaStream[]
    __constraints: unknown[]
  }
  win.__sidecar = { pc: null, channel: null, release: null }
  win.__streams = []
  win.__constraints = []
  const devices = navigator.mediaDevices
  const original = devices.getUserMedia.bind(devices)
  devices.getUserMedia = async (constraints) => {
    win.__constraints.push(constraints)
    const stream = await original(constraints)
    win.__streams.push(stream)
    return stream
  }
  win.__fakeNative.set('voice_sidecar_call', (args: Record<string, unknown>) => {
    const reqId = String(args.reqId)
    const answer = async () => {
      const pc = new RTCPeerConnection()
      win.__sidecar.pc = pc
      pc.addEventListener('datachannel', (event) => {
        win.__sidecar.channel = event.channel
      })
      const context = new AudioContext()
      const tone = context.createOscillator()
      const sink = context.createMediaStreamDestination()
      tone.connect(sink)
      tone.start()
      for (const track of sink.stream.getAudioTracks()) pc.addTrack(track, sink.stream)
      await pc.setRemoteDescription({ type: 'offer', sdp: String(args.sdp) })
      await pc.setLocalDescription(await pc.createAnswer())
      if (pc.iceGatheringState !== 'complete') {
        await new Promise<void>((done) =>
          pc.addEventListener('icegatheringstatechange', () => pc.iceGatheringState === 'complete' && done()),
        )
      }
      const send = () =>
        win.__fakeNative.reply('voice-sidecar-call-result', reqId, { ok: true, data: { sdp: pc.localDescription?.sdp, location } })
      if (win.__holdAnswer) win.__sidecar.release = send
      else send()
    }
    void answer()
    return null
  })
}

interface Session {
  page: Page
  lang: Lang
  console: string[]
  calls: (cmd?: string) => Promise<Array<{ cmd: string; args: Record<string, unknown> }>>
  set: (cmd: string, entry: unknown) => Promise<void>
  shot: (name: string) => Promise<void>
}

async function open_view(
  view: 'voice' | 'remote',
  commands: CommandTable,
  options: { lang?: Lang; scheme?: Scheme; on?: Browser; permissions?: string[] } = {},
): Promise<Session> {
  const lang = options.lang ?? 'zh'
  const scheme = options.scheme ?? 'light'
  const context = await (options.on ?? browser).newContext({
    viewport: { width: 960, height: 640 },
    locale: lang === 'zh' ? 'zh-CN' : 'en-US',
    timezoneId: 'Asia/Shanghai',
    colorScheme: scheme,
    userAgent: view === 'remote' ? MAC_AGENT : undefined,
  })
  if (options.permissions) await context.grantPermissions(options.permissions, { origin: built.url })
  const page = await context.newPage()
  const console_lines: string[] = []
  page.on('console', (m) => console_lines.push(m.text()))
  await page.addInitScript({ content: `localStorage.setItem('quarn_lang', ${JSON.stringify(lang)}); localStorage.setItem('quarn_theme', ${JSON.stringify(scheme)});` })
  await page.addInitScript({ content: fake_native_init_script(commands) })
  if (view === 'voice') await page.addInitScript({ content: `(${install_fake_sidecar.toString()})('/v1/realtime/calls/rtc_1')` })
  await page.goto(`${built.url}/`, { waitUntil: 'load' })
  await page.getByTestId('logged-in-shell').waitFor()
  await page.locator('aside nav button').filter({ hasText: tx(lang, `shell.nav.${view}`) }).first().click()
  await page.getByRole('heading', { level: 1, name: tx(lang, view === 'voice' ? 'voicePage.title' : 'remotePage.title') }).waitFor()
  return {
    page,
    lang,
    console: console_lines,
    calls: (cmd) =>
      page.evaluate(
        (c) =>
          (window as unknown as { __fakeNative: { calls: Array<{ cmd: string; args: Record<string, unknown> }> } }).__fakeNative.calls
            .filter((x) => !c || x.cmd === c)
            .map((x) => ({ cmd: x.cmd, args: { ...x.args } })),
        cmd,
      ),
    set: (cmd, entry) =>
      page.evaluate(([c, e]) => (window as unknown as { __fakeNative: { set: (c: string, e: unknown) => void } }).__fakeNative.set(c as string, e), [
        cmd,
        entry,
      ] as const),
    shot: async (name) => {
      await page.evaluate(() => document.fonts.ready)
      await page.screenshot({ path: join(screenshot_dir, `${view}-${name}-${lang}-${scheme}.png`) })
    },
  }
}

const state_of = (s: Session) => s.page.getByTestId('voice-state').getAttribute('data-state')
const wait_state = (s: Session, state: string) =>
  s.page.locator(`[data-testid=voice-state][data-state="${state}"]`).waitFor({ timeout: 15_000 })
const count_of = async (s: Session, cmd: string) => (await s.calls(cmd)).length
const wait_calls = (s: Session, cmd: string, n: number) =>
  s.page.waitForFunction(
    ([c, k]) => (window as unknown as { __fakeNative: { calls: Array<{ cmd: string }> } }).__fakeNative.calls.filter((x) => x.cmd === c).length >= (k as number),
    [cmd, n] as const,
  )
const sidecar_send = (s: Session, data: string) =>
  s.page.evaluate((d) => (window as unknown as { __sidecar: { channel: RTCDataChannel } }).__sidecar.channel.send(d), data)

describe('voice call', () => {
  it('connects, shows the transcript, ends: the call is deleted and the sidecar stopped', async () => {
    const s = await open_view('voice', signed_in())
    expect(await state_of(s)).toBe('idle')
    await s.shot('idle')
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'connected')
    await s.page.waitForFunction(() => (window as unknown as { __sidecar: { channel: RTCDataChannel | null } }).__sidecar.channel?.readyState === 'open')

    const [call] = await s.calls('voice_sidecar_call')
    expect(call.args.session).toEqual({
      model: 'gpt-live-1-codex',
      audio: { output: { voice: 'vale' } },
      delegation: { type: 'client' },
      instructions: 'You are the Quarn voice assistant. Respond naturally and concisely.',
    })
    expect(String(call.args.sdp)).toMatch(/^v=0/)
    expect(String(call.args.sdp)).toContain('m=audio')
    expect(String(call.args.sdp)).toContain('a=candidate')
    expect(await s.page.evaluate(() => (window as unknown as { __constraints: unknown[] }).__constraints)).toEqual([{ audio: true, video: false }])
    // The token is only checked; it goes to no command and no log.
    expect(JSON.stringify(await s.calls())).not.toContain('local-token-0123')
    expect(s.console.join('\n')).not.toContain('local-token-0123')
    await s.page.getByTestId('voice-speaker').filter({ hasText: tx(s.lang, 'voicePage.live') }).waitFor()

    await sidecar_send(s, JSON.stringify({ type: 'output_transcript.delta', delta: '你好，' }))
    await sidecar_send(s, '[1,2,3]')
    await sidecar_send(s, 'not json')
    await sidecar_send(s, JSON.stringify({ type: 'turn.delta', text: '我在。\n第二行' }))
    await sidecar_send(s, JSON.stringify({ type: 7 }))
    await s.page.getByTestId('voice-events').filter({ hasText: '3 · unknown' }).waitFor()
    expect(await s.page.getByTestId('voice-transcript').innerText()).toBe('你好，我在。\n第二行')
    await s.shot('connected')
    await sidecar_send(s, JSON.stringify({ type: 'output_transcript.added', text: '完整的一句话' }))
    await s.page.getByTestId('voice-transcript').filter({ hasText: /^完整的一句话$/ }).waitFor()
    expect(await s.page.getByTestId('voice-events').innerText()).toBe('4 · output_transcript.added')

    await s.page.getByTestId('voice-stop').click()
    await wait_state(s, 'ended')
    expect((await s.calls('voice_sidecar_delete_call')).map((c) => c.args.callId)).toEqual(['rtc_1'])
    await wait_calls(s, 'voice_sidecar_stop', 1)
    expect(await s.page.evaluate(() => (window as unknown as { __streams: MediaStream[] }).__streams.every((m) => m.getTracks().every((t) => t.readyState === 'ended')))).toBe(true)
    expect(await s.page.getByTestId('voice-speaker').innerText()).toBe(tx(s.lang, 'voicePage.idle'))
    expect(await s.page.getByTestId('voice-start').isEnabled()).toBe(true)
    await s.shot('ended')
    await s.page.context().close()
  })

  it('mutes and unmutes every microphone track', async () => {
    const s = await open_view('voice', signed_in(), { lang: 'zh' })
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'connected')
    const mute = s.page.getByTestId('voice-mute')
    const enabled = () => s.page.evaluate(() => (window as unknown as { __streams: MediaStream[] }).__streams[0].getAudioTracks().map((t) => t.enabled))
    expect(await mute.getAttribute('aria-pressed')).toBe('false')
    await mute.click()
    expect(await mute.getAttribute('aria-pressed')).toBe('true')
    expect(await mute.innerText()).toBe(tx('zh', 'voicePage.unmute'))
    expect(await s.page.getByTestId('voice-microphone').innerText()).toBe(tx('zh', 'voicePage.muted'))
    expect(await enabled()).toEqual([false])
    await s.shot('muted')
    await mute.click()
    expect(await mute.getAttribute('aria-pressed')).toBe('false')
    expect(await enabled()).toEqual([true])
    await s.page.getByTestId('voice-stop').click()
    await wait_state(s, 'ended')
    await s.page.context().close()
  })

  it('ends while the sidecar still starts: ended, no call, and the late start stops the sidecar again', async () => {
    const s = await open_view('voice', signed_in({ voice_sidecar_start: { result: null } }))
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'requesting-permission')
    await s.shot('requesting-permission')
    const [start] = await s.calls('voice_sidecar_start')
    await s.page.getByTestId('voice-stop').click()
    await wait_state(s, 'ended')
    await wait_calls(s, 'voice_sidecar_stop', 1)
    await s.page.evaluate(
      (reqId) =>
        (window as unknown as { __fakeNative: { reply: (e: string, r: string, o: unknown) => void } }).__fakeNative.reply('voice-sidecar-result', reqId, {
          ok: true,
          data: { running: true, base_url: 'http://127.0.0.1:41234' },
        }),
      String(start.args.reqId),
    )
    await wait_calls(s, 'voice_sidecar_stop', 2)
    expect(await state_of(s)).toBe('ended')
    expect(await count_of(s, 'voice_sidecar_local_token')).toBe(0)
    expect(await count_of(s, 'voice_sidecar_call')).toBe(0)
    expect(await s.page.getByTestId('voice-error').count()).toBe(0)
    await s.page.context().close()
  })

  it('connecting: holds while the sidecar has not answered, and leaving the view then releases everything', async () => {
    const s = await open_view('voice', signed_in())
    await s.page.evaluate(() => ((window as unknown as { __holdAnswer: boolean }).__holdAnswer = true))
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'connecting')
    await s.page.waitForFunction(() => (window as unknown as { __sidecar: { release: unknown } }).__sidecar.release !== null)
    await s.shot('connecting')
    await s.page.evaluate(() => (window as unknown as { __sidecar: { release: () => void } }).__sidecar.release())
    await wait_state(s, 'connected')

    await s.page.locator('aside nav button').filter({ hasText: tx('zh', 'shell.nav.history') }).click()
    await wait_calls(s, 'voice_sidecar_stop', 1)
    expect((await s.calls('voice_sidecar_delete_call')).map((c) => c.args.callId)).toEqual(['rtc_1'])
    expect(await s.page.evaluate(() => (window as unknown as { __streams: MediaStream[] }).__streams[0].getTracks().every((t) => t.readyState === 'ended'))).toBe(true)
    await s.page.context().close()
  })

  it('a late answer to an ended call is released and leaves the next call alone', async () => {
    const s = await open_view('voice', signed_in())
    await s.page.evaluate(() => ((window as unknown as { __holdAnswer: boolean }).__holdAnswer = true))
    await s.page.getByTestId('voice-start').click()
    await s.page.waitForFunction(() => (window as unknown as { __sidecar: { release: unknown } }).__sidecar.release !== null)
    const late = await s.page.evaluateHandle(() => (window as unknown as { __sidecar: { release: () => void } }).__sidecar.release)
    await s.page.getByTestId('voice-stop').click()
    await wait_state(s, 'ended')
    expect(await count_of(s, 'voice_sidecar_delete_call')).toBe(0)

    await s.page.evaluate(() => ((window as unknown as { __holdAnswer: boolean }).__holdAnswer = false))
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'connected')
    await late.evaluate((send) => send())
    await wait_calls(s, 'voice_sidecar_delete_call', 1)
    expect(await state_of(s)).toBe('connected')
    expect(await s.page.getByTestId('voice-error').count()).toBe(0)
    await s.page.getByTestId('voice-stop').click()
    await wait_state(s, 'ended')
    await s.page.context().close()
  })

  it('a new call started while the last one still stops the sidecar keeps its state and sound', async () => {
    const s = await open_view('voice', signed_in())
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'connected')
    const release = await hold(s, 'voice_sidecar_stop', { reply: 'voice-sidecar-result', data: { running: false, starting: false } })
    await s.page.getByTestId('voice-stop').click()
    await wait_calls(s, 'voice_sidecar_stop', 1)
    await wait_state(s, 'ended')
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'connected')
    await release()
    expect(await state_of(s)).toBe('connected')
    expect(await s.page.getByTestId('voice-speaker').innerText()).toBe(tx(s.lang, 'voicePage.live'))
    await s.page.getByTestId('voice-stop').click()
    await wait_state(s, 'ended')
    await s.page.context().close()
  })

  it.each([
    ['the sidecar not running', { voice_sidecar_start: { reply: 'voice-sidecar-result', data: { running: false, base_url: null } } }, 'voicePage.errors.sidecarNotReady'],
    ['a native failure, unchanged', { voice_sidecar_start: { reply: 'voice-sidecar-result', ok: false, error: '语音需要当前工作区的 quarn 网关配置；请先同步配置' } }, '语音需要当前工作区的 quarn 网关配置；请先同步配置'],
    ['a sidecar address off this machine', { voice_sidecar_start: { reply: 'voice-sidecar-result', data: { running: true, base_url: 'http://10.0.0.2:41234' } } }, '语音 sidecar 只允许本机 HTTP 地址'],
    ['an empty local token', { voice_sidecar_local_token: { result: '' } }, '语音本机认证不可用'],
    ['a refused call', { voice_sidecar_call: { reply: 'voice-sidecar-call-result', ok: false, error: '语音 sidecar 拒绝会话（HTTP 502）' } }, '语音 sidecar 拒绝会话（HTTP 502）'],
  ] as const)('start fails on %s: the error box, state error, sidecar stopped', async (_, extra, shown) => {
    const s = await open_view('voice', signed_in(extra as CommandTable))
    if ('voice_sidecar_call' in extra) await s.set('voice_sidecar_call', extra.voice_sidecar_call)
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'error')
    const text = shown.startsWith('voicePage.') ? tx('zh', shown) : shown
    expect(await s.page.getByRole('alert').innerText()).toBe(text)
    await wait_calls(s, 'voice_sidecar_stop', 1)
    expect(await s.page.getByTestId('voice-start').isEnabled()).toBe(true)
    if (shown === 'voicePage.errors.sidecarNotReady') await s.shot('error')
    await s.page.context().close()
  })

  it('a location the sidecar should not give fails the start and releases nothing it did not get', async () => {
    const s = await open_view('voice', signed_in())
    await s.page.evaluate(() => {
      const fake = (window as unknown as { __fakeNative: { set: (c: string, e: unknown) => void } }).__fakeNative
      fake.set('voice_sidecar_call', { reply: 'voice-sidecar-call-result', data: { sdp: 'v=0\r\n', location: '/v1/realtime/calls/rtc_1?call_id=rtc_2' } })
    })
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'error')
    expect(await s.page.getByTestId('voice-error').innerText()).toBe('语音网关返回了冲突的 call id')
    expect(await count_of(s, 'voice_sidecar_delete_call')).toBe(0)
    await s.page.context().close()
  })

  it('is unavailable when the sidecar status fails as the view opens', async () => {
    for (const lang of ['zh', 'en'] as const) {
      const s = await open_view('voice', signed_in({ voice_sidecar_status: { error: 'Command voice_sidecar_status not found' } }), { lang })
      await wait_state(s, 'unavailable')
      expect(await s.page.getByTestId('voice-start').isDisabled()).toBe(true)
      await s.page.getByText(tx(lang, 'voicePage.errors.unavailable')).waitFor()
      if (lang === 'zh') await s.shot('unavailable')
      await s.page.context().close()
    }
  })

  it.each([
    ['zh', 'light'],
    ['zh', 'dark'],
    ['en', 'light'],
    ['en', 'dark'],
  ] as const)('the view in %s, %s', async (lang, scheme) => {
    const s = await open_view('voice', signed_in(), { lang, scheme })
    await s.page.getByText(tx(lang, 'voicePage.cardDescription')).waitFor()
    await s.shot('view')
    await s.page.context().close()
  })
})

describe('voice call without a microphone grant', () => {
  let strict: Browser
  beforeAll(async () => {
    strict = await launch_browser(['--use-fake-device-for-media-stream'])
  })
  afterAll(async () => {
    await strict?.close()
  })

  it('denied: the platform message, the sidecar stopped, no call sent', async () => {
    const s = await open_view('voice', signed_in(), { on: strict })
    await s.page.getByTestId('voice-start').click()
    await wait_state(s, 'error')
    expect(await s.page.getByRole('alert').innerText()).toBe('Permission denied')
    await wait_calls(s, 'voice_sidecar_stop', 1)
    expect(await count_of(s, 'voice_sidecar_call')).toBe(0)
    await s.shot('denied')
    await s.page.context().close()
  })
})

function decode_qr(png: Buffer): string | null {
  const image = PNG.sync.read(png)
  return jsQR(new Uint8ClampedArray(image.data), image.width, image.height)?.data ?? null
}

const running = (cdp: boolean) => ({ running: true, url: LAN_URL, pair_code: PAIR_CODE, codex_cdp: cdp })
const stopped = { running: false, url: null, pair_code: null, codex_cdp: false }

describe('remote view', () => {
  it('starts the bridge: the QR code carries the address and the code, the copy only the address', async () => {
    const s = await open_view('remote', signed_in(), { permissions: ['clipboard-read', 'clipboard-write'] })
    await s.page.getByTestId('lan-start-prompt').waitFor()
    expect(await s.page.getByTestId('lan-start-prompt').innerText()).toContain(tx('zh', 'remotePage.startWillRestart'))
    await s.shot('start-prompt')
    const release = await hold(s, 'bridge_start', { result: running(true) })
    await s.set('bridge_status', { result: running(true) })
    await s.page.getByTestId('lan-start-cta').click()
    await s.page.getByTestId('lan-busy').waitFor()
    expect(await s.page.getByTestId('lan-start-prompt').count()).toBe(0)
    await s.shot('starting')
    await release()
    await s.page.getByTestId('lan-pair-code').waitFor()
    expect(await s.page.getByTestId('lan-pair-code').innerText()).toBe(PAIR_CODE)
    expect(await s.page.getByTestId('lan-cdp-warn').count()).toBe(0)
    expect(await s.page.getByTestId('lan-cdp').innerText()).toBe(tx('zh', 'remotePage.reachable'))
    expect(await s.page.getByRole('img', { name: tx('zh', 'remotePage.lanTitle') }).count()).toBe(1)
    expect(decode_qr(await s.page.getByTestId('lan-qr').screenshot())).toBe(`http://192.168.1.20:8777/?code=${PAIR_CODE}`)
    await s.shot('running')

    const address = s.page.getByRole('button', { name: new RegExp(tx('zh', 'remotePage.accessUrl')) })
    expect(await address.getAttribute('title')).toBe(tx('zh', 'remotePage.copyUrl'))
    await address.click()
    expect(await s.page.evaluate(() => navigator.clipboard.readText())).toBe(LAN_URL)
    await s.page.context().close()
  })

  it('warns when the DevTools port is unreachable', async () => {
    const s = await open_view('remote', signed_in({ bridge_status: { result: running(false) } }))
    await s.page.getByTestId('lan-cdp-warn').waitFor()
    expect(await s.page.getByTestId('lan-cdp-warn').innerText()).toBe(tx('zh', 'remotePage.cdpWarnBar'))
    expect(await s.page.getByTestId('lan-cdp').innerText()).toBe(tx('zh', 'remotePage.unreachable'))
    await s.shot('cdp-warning')
    await s.page.context().close()
  })

  it('ignores a second start while the first is busy', async () => {
    const s = await open_view('remote', signed_in())
    await s.set('bridge_start', { result: running(true), delayMs: 300 })
    await s.set('bridge_status', { result: running(true) })
    await s.page.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('[data-testid=lan-start-cta]')!
      button.click()
      button.click()
    })
    await s.page.getByTestId('lan-pair-code').waitFor()
    expect(await count_of(s, 'bridge_start')).toBe(1)
    await s.page.context().close()
  })

  it('"timeout:" shows the text without its prefix and a retry that starts again', async () => {
    const s = await open_view('remote', signed_in({ bridge_start: { error: 'timeout: 无法开启 Codex 调试端口（重启 Codex 超时），请重试' } }))
    await s.page.getByTestId('lan-start-cta').click()
    const error = s.page.getByTestId('lan-start-error')
    await error.waitFor()
    expect(await error.innerText()).toBe('无法开启 Codex 调试端口（重启 Codex 超时），请重试')
    expect(await error.getAttribute('role')).toBe('alert')
    expect(await s.page.getByTestId('lan-start-cta').getAttribute('data-variant')).toBe('outline')
    expect(await s.page.getByTestId('lan-download-codex').count()).toBe(0)
    expect(s.console.some((line) => line.startsWith('[remote] bridge start') && line.includes('timeout: 无法开启'))).toBe(true)
    await s.shot('start-timeout')
    await s.set('bridge_start', { result: running(true) })
    await s.set('bridge_status', { result: running(true) })
    await s.page.getByTestId('lan-retry').click()
    await s.page.getByTestId('lan-pair-code').waitFor()
    expect(await count_of(s, 'bridge_start')).toBe(2)
    expect(await error.count()).toBe(0)
    await s.page.context().close()
  })

  it('"no_codex" offers the standalone download, which opens the Software view', async () => {
    const s = await open_view('remote', signed_in({ bridge_start: { error: 'no_codex: 未检测到 Codex —— 手机遥控需要 Codex' } }))
    await s.page.getByTestId('lan-start-cta').click()
    await s.page.getByTestId('lan-start-error').filter({ hasText: /^未检测到 Codex —— 手机遥控需要 Codex$/ }).waitFor()
    expect(await s.page.getByTestId('lan-retry').count()).toBe(0)
    await s.shot('no-codex')
    await s.page.getByTestId('lan-download-codex').click()
    await s.page.getByRole('heading', { level: 1, name: tx('zh', 'software.title') }).waitFor()
    await s.page.context().close()
  })

  it('a failing status after a start counts as a failed start', async () => {
    const s = await open_view('remote', signed_in())
    await s.set('bridge_start', { result: running(true) })
    await s.set('bridge_status', { error: 'bridge_status failed' })
    await s.page.getByTestId('lan-start-cta').click()
    await s.page.getByTestId('lan-start-error').filter({ hasText: /^bridge_status failed$/ }).waitFor()
    await s.page.getByTestId('lan-retry').waitFor()
    await s.page.context().close()
  })

  it('a stop failure is not shown and the bridge still shows as running', async () => {
    const s = await open_view('remote', signed_in({ bridge_status: { result: running(true) } }))
    const release = await hold(s, 'bridge_stop', { error: 'bridge busy' })
    await s.page.getByTestId('lan-stop').click()
    await s.page.getByTestId('lan-busy').filter({ hasText: tx('zh', 'remotePage.stopping') }).waitFor()
    expect(await s.page.getByTestId('lan-stop').isDisabled()).toBe(true)
    await s.shot('stopping')
    await release()
    await s.page.waitForFunction(() => !document.querySelector('[data-testid=lan-busy]'))
    await s.page.getByTestId('lan-pair-code').waitFor()
    expect(await s.page.getByRole('alert').count()).toBe(0)
    expect(s.console.some((line) => line.startsWith('[remote] bridge stop') && line.includes('bridge busy'))).toBe(true)
    await s.set('bridge_stop', { result: null })
    await s.set('bridge_status', { result: stopped })
    await s.page.getByTestId('lan-stop').click()
    await s.page.getByTestId('lan-start-prompt').waitFor()
    await s.page.context().close()
  })

  it.each([
    ['zh', 'light'],
    ['zh', 'dark'],
    ['en', 'light'],
    ['en', 'dark'],
  ] as const)('the view in %s, %s, with the cloud relay connected', async (lang, scheme) => {
    const s = await open_view('remote', signed_in({ bridge_status: { result: running(false) }, relay_status: { result: true } }), { lang, scheme })
    await s.page.getByText(tx(lang, 'remotePage.cloudConnected')).waitFor()
    expect(await s.page.getByRole('button', { name: tx(lang, 'remotePage.disconnect') }).isDisabled()).toBe(true)
    await s.shot('view')
    await s.page.context().close()
  })
})
