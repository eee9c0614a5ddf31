import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { logoPlugin } from './build/logo.js'

export default defineConfig({
  base: '/',
  plugins: [vue(), logoPlugin()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  define: {
    __VUE_OPTIONS_API__: 'false',
    __VUE_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The page runs in one known web view; the preload polyfill is dead weight there.
    modulePreload: { polyfill: false },
  },
  // The address the desktop shell loads in development builds.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.js'],
  },
})
