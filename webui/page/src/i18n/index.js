// The page's language: the stored preference, the detected system language
// and the translator every view shows its texts through.
export {
  displayLanguage,
  initLanguage,
  languageOf,
  languagePreference,
  setLanguagePreference,
  storageKey,
} from './store.js'
export { translate } from './translate.js'

