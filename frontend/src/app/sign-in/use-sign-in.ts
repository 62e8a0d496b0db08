// The app root's sign-in state: the status check, the five sign-in routes, the workspace step, entering
// the signed-in state, sign-out and a revoked session. Screens read the state and call the actions.
import { useCallback, useEffect, useRef, useState } from 'react'
import { type Message, message, translate } from '@/i18n'
import { error_text, invoke, listen, request } from '@/lib/native'
import { admin_base_url } from '@/lib/settings'
import {
  type AdminReply,
  auth_paths,
  type DeviceLimitReply,
  device_limit_reply,
  post_admin,
  reply_failure,
  token_pair,
} from './admin-requests'
import { first_link_action, type LinkAction, mask_link, masked_json, sign_in_pending } from './deep-links'
import { with_line } from './diagnostics'
import { parse_paste } from './paste'
import { record_page_error } from '@/app/root/error-capture'
import { distinct_workspaces, preferred_workspace_id, type WorkspaceList } from './workspaces'

export type AuthState = 'loading' | 'browserAuth' | 'input' | 'sending' | 'sent' | 'error' | 'workspaceSelect' | 'loggedIn'

export interface ApplyResult {
  base_url?: string
  models_written?: number
  plugins_enabled?: number
}

const DEEP_LINK_EVENT = 'deep-link://new-url'

/** Keeps 0-9 and A-Z of what is typed, upper-cased, at most 4. */
export function clean_code(typed: string): string {
  return typed
    .toUpperCase()
    .replace(/[^0-9A-Z]/g, '')
    .slice(0, 4)
}

async function device_fields(): Promise<{ device_id?: string; device_name?: string }> {
  try {
    const identity = (await invoke<{ device_id?: unknown; device_name?: unknown }>('device_identity')) ?? {}
    const fields: { device_id?: string; device_name?: string } = {}
    if (typeof identity.device_id === 'string' && identity.device_id !== '') fields.device_id = identity.device_id
    if (typeof identity.device_name === 'string' && identity.device_name !== '') fields.device_name = identity.device_name
    return fields
  } catch {
    return {}
  }
}

function failure_text(value: unknown): string {
  return error_text(value)
}

export function useSignIn() {
  const [authState, setAuthState] = useState<AuthState>('loading')
  const [marker, setMarker] = useState<string | null>(null)
  const [pickerList, setPickerList] = useState<WorkspaceList | null>(null)
  const [email, setEmail] = useState('')
  const [linkError, setLinkError] = useState('')
  const [code, setCodeText] = useState('')
  const [codeError, setCodeError] = useState<Message | null>(null)
  const [verifying, setVerifying] = useState(false)
  const [pasteOpen, setPasteOpen] = useState(false)
  const [pasteText, setPasteText] = useState('')
  const [pasteError, setPasteError] = useState<Message | null>(null)
  const [revoked, setRevoked] = useState(false)
  const [browserOpenError, setBrowserOpenError] = useState('')
  // The browser sign-in was opened for the screen now showing, so its text may say so.
  const [browserLaunched, setBrowserLaunched] = useState(false)
  const [statusCheckFailed, setStatusCheckFailed] = useState(false)
  const [deviceLimit, setDeviceLimit] = useState<DeviceLimitReply | null>(null)
  const [chosenSession, setChosenSession] = useState('')
  const [kicking, setKicking] = useState(false)
  const [kickError, setKickError] = useState<Message | null>(null)
  const [diagnostics, setDiagnostics] = useState<string[]>([])
  const [applyResult, setApplyResult] = useState<ApplyResult | null>(null)
  const [applyError, setApplyError] = useState<string | null>(null)
  const [linkIgnored, setLinkIgnored] = useState(false)

  const browserOpened = useRef(false)
  // When a sign-in that finishes through a link was last started from the login screen.
  const signInStarted = useRef<number | null>(null)

  const diag = useCallback((text: string) => setDiagnostics((lines) => with_line(lines, text)), [])

  const openBrowserAuth = useCallback(async () => {
    setAuthState('browserAuth')
    setBrowserOpenError('')
    setBrowserLaunched(false)
    signInStarted.current = Date.now()
    try {
      await invoke('plugin:opener|open_url', { url: `${admin_base_url}${auth_paths.authorize}` })
      setBrowserLaunched(true)
    } catch (value) {
      const text = failure_text(value)
      diag(`openBrowserAuth failed: ${text}`)
      setBrowserOpenError(text)
    }
  }, [diag])

  const checkStatus = useCallback(async () => {
    setAuthState('loading')
    setStatusCheckFailed(false)
    setBrowserLaunched(false)
    try {
      const user = await request<string | null>('get_logged_in_user')
      if (typeof user === 'string' && user !== '') {
        setMarker(user)
        setAuthState('loggedIn')
        return
      }
      if (browserOpened.current) {
        setAuthState('browserAuth')
        return
      }
      browserOpened.current = true
      await openBrowserAuth()
    } catch (value) {
      diag(`login status check failed: ${failure_text(value)}`)
      setStatusCheckFailed(true)
      setAuthState('browserAuth')
    }
  }, [diag, openBrowserAuth])

  const workspaceStep = useCallback(async () => {
    signInStarted.current = null
    await invoke('keychain_delete', { key: 'active_workspace' }).catch(() => {})
    try {
      const list = await request<WorkspaceList>('list_workspaces', { adminUrl: admin_base_url })
      if (distinct_workspaces(list).length > 1 && list?.workspace_pick_remembered !== true) {
        setPickerList(list)
        setMarker('ok')
        setAuthState('workspaceSelect')
        return
      }
      const chosen = preferred_workspace_id(list)
      if (chosen) await invoke('keychain_set', { key: 'active_workspace', value: chosen })
    } catch (value) {
      diag(`workspace discovery failed: ${failure_text(value)}`)
    }
    setPickerList(null)
    setMarker('ok')
    setAuthState('loggedIn')
  }, [diag])

  const storeTokens = useCallback(
    async (pair: { access: string; refresh: string }) => {
      await invoke('save_tokens', pair)
      await workspaceStep()
    },
    [workspaceStep],
  )

  const openDeviceLimit = useCallback((reply: DeviceLimitReply) => {
    setDeviceLimit(reply)
    setChosenSession('')
    setKickError(null)
  }, [])

  // E-mail code route.
  const sendEmail = useCallback(async () => {
    const address = email
    if (address === '') return
    setRevoked(false)
    setAuthState('sending')
    setLinkError('')
    signInStarted.current = Date.now()
    try {
      const reply = await post_admin(auth_paths.magic_link, { email: address })
      if (reply.ok) {
        setAuthState('sent')
        return
      }
      setLinkError(reply_failure(reply))
    } catch (value) {
      setLinkError(failure_text(value))
    }
    setAuthState('error')
  }, [email])

  const setCode = useCallback((typed: string) => setCodeText(clean_code(typed)), [])

  const submitCode = useCallback(async () => {
    const typed = code.trim().toUpperCase()
    if (typed.length !== 4) return
    setVerifying(true)
    setCodeError(null)
    try {
      const reply = await post_admin(auth_paths.verify_code, { email, code: typed, ...(await device_fields()) })
      const limit = device_limit_reply(reply)
      if (limit) {
        openDeviceLimit(limit)
        return
      }
      if (!reply.ok) {
        const error = reply.body.error
        setCodeError(
          message(error === 'device_blocked' ? 'login.deviceBlocked' : error === 'too_many_attempts' ? 'login.codeLocked' : 'login.codeInvalid'),
        )
        return
      }
      const pair = token_pair(reply)
      if (!pair) {
        setCodeError(message('login.error', { msg: 'bad response' }))
        return
      }
      await storeTokens(pair)
      setCodeText('')
    } catch (value) {
      setCodeError(message('login.error', { msg: failure_text(value) }))
    } finally {
      setVerifying(false)
    }
  }, [code, email, openDeviceLimit, storeTokens])

  const useDifferentEmail = useCallback(() => {
    setAuthState('input')
    setCodeText('')
    setCodeError(null)
  }, [])

  const chooseEmailCode = useCallback(() => {
    setAuthState('input')
    setBrowserOpenError('')
  }, [])

  // Device-limit exchange.
  const confirmKick = useCallback(async () => {
    if (!deviceLimit || chosenSession === '') return
    setKicking(true)
    setKickError(null)
    try {
      const reply: AdminReply = await post_admin(auth_paths.kick_device, {
        ticket: deviceLimit.kick_ticket,
        revoke_session_id: chosenSession,
      })
      const limit = device_limit_reply(reply)
      if (limit) {
        openDeviceLimit(limit)
        return
      }
      const pair = token_pair(reply)
      if (!pair) {
        setKickError(message('login.error', { msg: reply_failure(reply) }))
        return
      }
      await invoke('save_tokens', pair)
      setDeviceLimit(null)
      await workspaceStep()
    } catch (value) {
      setKickError(message('login.error', { msg: failure_text(value) }))
    } finally {
      setKicking(false)
    }
  }, [chosenSession, deviceLimit, openDeviceLimit, workspaceStep])

  const cancelKick = useCallback(() => {
    setDeviceLimit(null)
    setKickError(null)
  }, [])

  // Paste route.
  const submitPaste = useCallback(async () => {
    const parsed = parse_paste(pasteText)
    if (!parsed) {
      setPasteError(message('login.pasteFormatError'))
      return
    }
    try {
      if (parsed.kind === 'tokens') {
        await storeTokens({ access: parsed.access, refresh: parsed.refresh })
      } else {
        await invoke('keychain_set', { key: 'user_id', value: parsed.userId })
        setMarker(parsed.userId)
        setAuthState('loggedIn')
      }
      setPasteText('')
      setPasteError(null)
      setPasteOpen(false)
    } catch (value) {
      // The area stays as it is; the failure shows under it, as on the code form, and is recorded like a page error.
      setPasteError(message('login.error', { msg: failure_text(value) }))
      record_page_error(value)
    }
  }, [pasteText, storeTokens])

  const closePaste = useCallback(() => {
    setPasteOpen(false)
    setPasteError(null)
  }, [])

  // Deep links.
  const exchangeCode = useCallback(
    async (linkCode: string) => {
      try {
        const reply = await post_admin(auth_paths.client_exchange, { code: linkCode, ...(await device_fields()) })
        const limit = device_limit_reply(reply)
        if (limit) {
          openDeviceLimit(limit)
          return
        }
        if (reply.status === 403 && reply.body.error === 'device_blocked') {
          diag(translate('login.deviceBlocked'))
          return
        }
        const pair = token_pair(reply)
        if (!pair) throw new Error(reply_failure(reply))
        await storeTokens(pair)
        diag('tokens obtained via client-exchange')
      } catch (value) {
        diag(`client-exchange failed: ${failure_text(value)}`)
      }
    },
    [diag, openDeviceLimit, storeTokens],
  )

  const actOnLink = useCallback(
    async (action: LinkAction) => {
      if (action.kind === 'tokens') {
        await storeTokens({ access: action.access, refresh: action.refresh })
        diag('tokens saved from deep link')
      } else if (action.kind === 'code') {
        await exchangeCode(action.code)
      } else {
        signInStarted.current = null
        await invoke('keychain_set', { key: 'user_id', value: action.userId })
        setMarker(action.userId)
        setAuthState('loggedIn')
      }
    },
    [diag, exchangeCode, storeTokens],
  )

  const handleUrls = useCallback(
    async (urls: unknown) => {
      diag(`handleUrls called: ${masked_json(urls)}`)
      const list = Array.isArray(urls) ? urls.filter((u): u is string => typeof u === 'string') : typeof urls === 'string' ? [urls] : []
      const found = first_link_action(list)
      if (!found) return
      // Only a sign-in this page started (and recently) may be finished by a link.
      if (!sign_in_pending(signInStarted.current)) {
        diag(`deep link ignored, no sign-in pending: ${mask_link(found.url)}`)
        setLinkIgnored(true)
        return
      }
      await actOnLink(found.action)
    },
    [actOnLink, diag],
  )

  // The latest handlers, for subscriptions made once for the page's life.
  const latest = useRef({ handleUrls, diag })
  latest.current = { handleUrls, diag }

  useEffect(() => {
    let gone = false
    const stops: Array<() => void> = []
    const keep = (stop: () => void) => (gone ? stop() : stops.push(stop))

    void checkStatus()

    invoke<unknown>('plugin:deep-link|get_current')
      .then(async (urls) => {
        if (gone) return
        latest.current.diag(`getCurrent → ${masked_json(urls)}`)
        if (urls) await latest.current.handleUrls(urls)
      })
      .catch((value) => {
        if (!gone) latest.current.diag(`getCurrent err: ${failure_text(value)}`)
      })
    listen<unknown>(DEEP_LINK_EVENT, ({ payload }) => {
      if (gone) return
      latest.current.diag(`onOpenUrl event: ${masked_json(payload)}`)
      latest.current.handleUrls(payload).catch((value: unknown) => {
        queueMicrotask(() => {
          throw value instanceof Error ? value : new Error(failure_text(value))
        })
      })
    }).then(
      (stop) => {
        keep(stop)
        if (!gone) latest.current.diag('listeners attached')
      },
      () => {},
    )
    listen('session-revoked', () => {
      if (gone) return
      latest.current.diag('session-revoked event → bouncing to login')
      invoke('relay_stop').catch(() => {})
      invoke('bridge_stop').catch(() => {})
      setMarker(null)
      setApplyResult(null)
      setApplyError(null)
      setPickerList(null)
      setRevoked(true)
      setBrowserLaunched(false)
      setAuthState('browserAuth')
    }).then(keep, () => {})

    return () => {
      gone = true
      for (const stop of stops) stop()
    }
    // Once for the page's life: the handlers are read through `latest`.
  }, [])

  // Entering the signed-in state, again whenever the marker changes while signed in.
  const signedIn = authState === 'loggedIn' && marker !== null
  useEffect(() => {
    if (!signedIn) return
    let gone = false
    let stop: (() => void) | null = null
    setApplyError(null)
    listen<{ ok?: boolean; result?: ApplyResult; error?: string }>('config-applied', ({ payload }) => {
      if (gone) return
      if (payload?.ok === true && payload.result) {
        const r = payload.result
        setApplyResult(r)
        diag(`Codex config: ${r.models_written ?? 0} models + ${r.plugins_enabled ?? 0} plugins → ${r.base_url ?? ''}`)
        return
      }
      const error = typeof payload?.error === 'string' && payload.error !== '' ? payload.error : translate('errors.unknown')
      setApplyError(error)
      diag(`apply_config failed: ${error}`)
    }).then(
      (unlisten) => {
        if (gone) {
          unlisten()
          return
        }
        stop = unlisten
        invoke('apply_codex_config', { adminUrl: admin_base_url }).catch((value: unknown) => {
          if (gone) return
          const text = failure_text(value)
          setApplyError(text)
          diag(`apply_config invoke failed: ${text}`)
        })
      },
      () => {},
    )
    request<unknown>('sync_prefs', { adminUrl: admin_base_url }).then(
      (answer) => {
        if (!gone) diag(`prefs sync: ${typeof answer === 'string' ? answer : JSON.stringify(answer)}`)
      },
      () => {},
    )
    return () => {
      gone = true
      stop?.()
    }
  }, [signedIn, marker, diag])

  const enterWorkspace = useCallback(async (workspaceId: string, remember: boolean) => {
    await invoke('select_workspace', { adminUrl: admin_base_url, workspaceId, remember })
    await invoke('keychain_set', { key: 'active_workspace', value: workspaceId })
    setPickerList(null)
    setMarker('ok')
    setAuthState('loggedIn')
  }, [])

  const signOut = useCallback(async () => {
    const steps: Array<[string, () => Promise<unknown>]> = [
      ['relay_stop', () => invoke('relay_stop')],
      ['bridge_stop', () => invoke('bridge_stop')],
      ...(['access_token', 'refresh_token', 'user_id'] as const).map(
        (key) => [`keychain_delete:${key}`, () => invoke('keychain_delete', { key })] as [string, () => Promise<unknown>],
      ),
    ]
    for (const [step, run] of steps) {
      try {
        await run()
      } catch (value) {
        diag(`logout cleanup failed (${step}): ${failure_text(value)}`)
      }
    }
    setMarker(null)
    setEmail('')
    setApplyResult(null)
    setApplyError(null)
    setPickerList(null)
    setAuthState('input')
  }, [diag])

  const resyncNow = useCallback(async (): Promise<Message> => {
    await invoke('clear_handoff').catch(() => {})
    const answer = (await request<{ workspace_id?: string | null; base_url?: string; models?: number } | null>('resync_config', {
      adminUrl: admin_base_url,
    })) ?? {}
    return message('loggedIn.resyncDone', {
      workspace: answer.workspace_id || message('loggedIn.defaultWorkspace'),
      base: answer.base_url ?? '',
      models: answer.models ?? 0,
    })
  }, [])

  return {
    authState,
    marker,
    pickerList,
    email,
    setEmail,
    linkError,
    code,
    setCode,
    codeError,
    verifying,
    pasteOpen,
    setPasteOpen,
    pasteText,
    setPasteText,
    pasteError,
    revoked,
    browserOpenError,
    browserLaunched,
    statusCheckFailed,
    deviceLimit,
    chosenSession,
    setChosenSession,
    kicking,
    kickError,
    diagnostics,
    diag,
    applyResult,
    applyError,
    linkIgnored,
    dismissLinkIgnored: () => setLinkIgnored(false),
    checkStatus,
    openBrowserAuth,
    chooseEmailCode,
    sendEmail,
    submitCode,
    useDifferentEmail,
    confirmKick,
    cancelKick,
    submitPaste,
    closePaste,
    enterWorkspace,
    signOut,
    resyncNow,
  }
}

export type SignIn = ReturnType<typeof useSignIn>
