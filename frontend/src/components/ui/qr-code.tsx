import { useMemo } from 'react'
import { encode } from 'uqr'

export interface QrCodeProps {
  value: string
  /** Image size in px; a longer value grows the symbol version, never the image. */
  size?: number
  foreground?: string
  background?: string
  label?: string
}

const QUIET_ZONE = 2

/** Dark modules of the symbol as one path, quiet zone included in the coordinates. */
export function qr_path(value: string): { modules: number; path: string } {
  // Level Q, raised to H by the encoder when the data still fits in the same version.
  const qr = encode(value, { ecc: 'Q', boostEcc: true, border: QUIET_ZONE })
  let path = ''
  qr.data.forEach((row, y) => {
    row.forEach((dark, x) => {
      if (dark) path += `M${x} ${y}h1v1h-1z`
    })
  })
  return { modules: qr.size, path }
}

export function QrCode({ value, size = 144, foreground = 'var(--foreground)', background = 'var(--card)', label }: QrCodeProps) {
  const { modules, path } = useMemo(() => qr_path(value), [value])
  return (
    <svg
      role="img"
      aria-label={label}
      width={size}
      height={size}
      viewBox={`0 0 ${modules} ${modules}`}
      shapeRendering="crispEdges"
      className="block shrink-0"
    >
      <rect width={modules} height={modules} fill={background} />
      <path d={path} fill={foreground} />
    </svg>
  )
}
