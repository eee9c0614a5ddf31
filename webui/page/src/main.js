import { createApp } from 'vue'
import App from './App.vue'
import { initLanguage } from './i18n/index.js'
import { reportUiEvent } from './bridge.js'
import './styles/base.css'
import './styles/layout.css'
import './styles/select.css'
import './styles/connect.css'
import './styles/device.css'

window.addEventListener('error', () => reportUiEvent('frontend_error'))
window.addEventListener('unhandledrejection', () => reportUiEvent('frontend_rejection'))

initLanguage()
const app = createApp(App)
app.config.errorHandler = () => reportUiEvent('vue_error')
app.mount('#app')
