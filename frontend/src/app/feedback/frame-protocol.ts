// Messages between the page and the feedback frame. Types only: the frame's script is built on its own and
// shares no code with the page.

/** Page to frame. Only `start` carries the sign-on token. */
export type PageMessage = { quarnFeedback: 'start'; token: string } | { quarnFeedback: 'open' } | { quarnFeedback: 'destroy' }

/** Frame to page: it listens now; the service accepted the token; the widget failed; its panel closed. */
export type FrameMessage = { quarnFeedback: 'loaded' | 'ready' | 'error' | 'close' }

export type FrameEvent = FrameMessage['quarnFeedback']

export const FEEDBACK_FRAME_PATH = '/feedback-frame.html'
