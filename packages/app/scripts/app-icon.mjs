// Writes the application icon (public/favicon.svg). The mark's letter is drawn as an outline taken from
// the shipped Archivo variable face at width 125 and weight 900, so the icon looks the same wherever it is
// shown: a favicon or a rasteriser cannot load the page's web fonts.
//   node scripts/app-icon.mjs [output.svg]
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import * as fontkit from "fontkit";

const appDir = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = process.argv[2] ?? join(appDir, "public/favicon.svg");
const face = fontkit
  .openSync(join(appDir, "node_modules/@fontsource-variable/archivo/files/archivo-latin-wdth-normal.woff2"))
  .getVariation({ wdth: 125, wght: 900 });

const letter = "t"; // lowercase initial of the product name
const emSize = 44;
const baseline = 49.696;
const tileCentre = 38;

const glyph = face.glyphsForString(letter)[0];
const scale = emSize / face.unitsPerEm;
const x = tileCentre - (glyph.advanceWidth * scale) / 2; // centred on its advance, like text-anchor middle
const r = (n) => Number(n.toFixed(3));
const path = glyph.path.toSVG();

// Presentation attributes carry the light colours (what rasterisers see); the style sheet switches to the
// dark ones when the system prefers a dark scheme.
const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="-7.25 -7.25 100 100" width="100" height="100" role="img" aria-label="tolvar notes">
<style>@media (prefers-color-scheme: dark){.bg{fill:#0A0D13}.fg{fill:#EEF2F8}}</style>
<rect class="fg" fill="#0F1420" x="5" y="5" width="76" height="76" rx="20"/>
<rect class="fg" fill="#0F1420" x="0" y="0" width="76" height="76" rx="20"/>
<rect class="bg" fill="#EEF0F3" x="3.5" y="3.5" width="69" height="69" rx="16.5"/>
<path class="fg" fill="#0F1420" transform="translate(${r(x)} ${baseline}) scale(${r(scale)} ${-r(scale)})" d="${path}"/>
<circle class="bg" fill="#EEF0F3" cx="66.5" cy="66.5" r="19"/>
<circle class="fg" fill="#0F1420" cx="66.5" cy="66.5" r="16"/>
<circle fill="#F2C230" cx="66.5" cy="66.5" r="13.5"/>
<g fill="#0A0C11" transform="translate(60.155 60.155) scale(${r(12.69 / 24)})">
<rect x="4" y="4.5" width="16" height="3.4" rx="1.7"/>
<rect x="4" y="10.3" width="16" height="3.4" rx="1.7"/>
<rect x="4" y="16.1" width="10" height="3.4" rx="1.7"/>
</g>
</svg>
`;
writeFileSync(out, svg);
console.log(`wrote ${out}`);
