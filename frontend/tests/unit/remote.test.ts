import { describe, expect, it } from 'vitest'
import { bridge_view } from '@/app/views/remote/bridge-native'
import { qr_payload, start_failure_text, start_needs_codex } from '@/app/views/remote/bridge-text'

describe('qr_payload', () => {
  it.each([
    ['http://192.168.1.20:8777', '428913', 'http://192.168.1.20:8777/?code=428913'],
    ['http://192.168.1.20:8777/', '428913', 'http://192.168.1.20:8777/?code=428913'],
    ['http://192.168.1.20:8777//', '428913', 'http://192.168.1.20:8777/?code=428913'],
    ['http://192.168.1.20:8777', '', 'http://192.168.1.20:8777/?code='],
    ['http://192.168.1.20:8777', '12 3&x=4', 'http://192.168.1.20:8777/?code=12%203%26x%3D4'],
  ])('%s with %j gives %s', (url, code, payload) => {
    expect(qr_payload(url, code)).toBe(payload)
  })
})

describe('start failures', () => {
  it.each([
    ['no_codex: 未检测到 Codex —— 手机遥控需要 Codex', '未检测到 Codex —— 手机遥控需要 Codex', true],
    ['no_codex:未检测到 Codex', '未检测到 Codex', true],
    ['timeout:  无法开启 Codex 调试端口（重启 Codex 超时），请重试', '无法开启 Codex 调试端口（重启 Codex 超时），请重试', false],
    ['bridge_status failed', 'bridge_status failed', false],
    ['port 8777 in use (timeout: 3s)', 'port 8777 in use (timeout: 3s)', false],
    ['Command bridge_start not found', 'Command bridge_start not found', false],
  ])('%j reads %j (download offered: %s)', (error, text, download) => {
    expect(start_failure_text(error)).toBe(text)
    expect(start_needs_codex(error)).toBe(download)
  })
})

describe('bridge_view', () => {
  it.each([
    [
      { running: true, url: 'http://192.168.1.20:8777', pair_code: '428913', codex_cdp: true },
      { lan: true, lanUrl: 'http://192.168.1.20:8777', pairCode: '428913', cdp: true },
    ],
    [{ running: false, url: null, pair_code: null, codex_cdp: false }, { lan: false, lanUrl: '', pairCode: '', cdp: false }],
    [null, { lan: false, lanUrl: '', pairCode: '', cdp: false }],
    [{ running: 'yes', codex_cdp: 1 }, { lan: false, lanUrl: '', pairCode: '', cdp: false }],
  ])('%j', (status, view) => {
    expect(bridge_view(status)).toEqual(view)
  })
})
