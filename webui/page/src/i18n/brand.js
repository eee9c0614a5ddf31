// The brand dialog's own texts; the website host is the one the program
// opens for the "website" and "download" targets.
export const websiteHost = 'ombrix.example'
export const brandTagline = '让 Ombrix+ 在你的手机上稳定运行'
export const brandCommunity = 'Ombrix 用户交流群，群号 100000001'
export const brandLinkFailure = `未能打开浏览器，请通过官网 ${websiteHost} 查看下载和交流群。`

export const brandRows = [
  [brandTagline, 'Keep Ombrix+ running reliably on your phone'],
  [brandCommunity, 'Ombrix user community, group number 100000001'],
  [brandLinkFailure, `Could not open your browser. Visit ${websiteHost} for downloads and community links.`],
]
