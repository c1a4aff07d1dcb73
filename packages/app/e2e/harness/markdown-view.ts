import "../../src/styles";
import { startPrefs } from "../../src/styles/prefs";
import { installCodeCopyHandler, renderMarkdown } from "../../src/markdown";

startPrefs(); // the display preferences on the root element, as the start-up applies them

// One note using every element of the syntax, for looking at the rendered styles.
const note = `# Carnet de projet
Un paragraphe avec un [[Note liée|lien wiki]], une étiquette #projet/alpha, du \`code en ligne\` et un [lien](https://exemple.fr).

## Tâches
- [ ] écrire le plan
- [x] relire le brouillon
- une puce ordinaire

> Une citation, pour mémoire.

\`\`\`ts
const total: number = items.reduce((a, b) => a + b.prix, 0); // somme
\`\`\`

\`\`\`sh
npm run build && echo "fini" # commentaire
\`\`\`

| Colonne | Valeur |
|---|---|
| a | 1 |
| b | 2 |

:::toggle Détails techniques
Contenu replié.
:::

:::toggle Ouvert
Contenu visible.
:::

---
Fin.`;

const root = document.getElementById("rendu")!;
root.innerHTML = renderMarkdown(note);
root.querySelectorAll("details")[1]?.setAttribute("open", "");
document.documentElement.dataset.app = "notes";
document.documentElement.dataset.theme = new URLSearchParams(location.search).get("theme") ?? "light";
installCodeCopyHandler();
Object.assign(window, { ready: true });
