// The product's pages on the web. The program opens the same addresses for
// the same targets; keep both sides equal when one changes.
import { websiteHost } from '@/i18n/brand.js'

export { brandCommunity, brandLinkFailure, brandTagline } from '@/i18n/brand.js'

export const brandLinks = [
  { target: 'website', label: 'Ombrix+ 官网', href: `https://${websiteHost}/zh/` },
  { target: 'download', label: '下载 Ombrix+', href: `https://${websiteHost}/zh/#download` },
  { target: 'community', label: '加入交流群', href: 'https://community.ombrix.example/join/ombrix-plus' },
  { target: 'docs', label: '图文教程', href: 'https://docs.ombrix.example/zh/guide/activation-tool' },
]
