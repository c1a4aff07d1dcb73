import { updatePrefs, usePrefs, type DisplayPrefs } from "../styles/prefs";
import { SegmentedField, SliderField, type SegmentedOption } from "./controls";

const themes: SegmentedOption<DisplayPrefs["theme"]>[] = [
  { value: "light", label: "Clair" },
  { value: "dark", label: "Sombre" },
  { value: "system", label: "Système" },
];
const fonts: SegmentedOption<DisplayPrefs["fontFamily"]>[] = [
  { value: "sans", label: "Sans" },
  { value: "serif", label: "Serif" },
  { value: "mono", label: "Mono" },
];
const densities: SegmentedOption<DisplayPrefs["density"]>[] = [
  { value: "comfortable", label: "Confortable" },
  { value: "compact", label: "Compacte" },
];
const mdSuffix: SegmentedOption<boolean>[] = [
  { value: true, label: "Afficher" },
  { value: false, label: "Masquer" },
];

/** Every control writes its one field at once; what shows is always the live preferences. */
export function AppearanceTab() {
  const prefs = usePrefs();
  return (
    <>
      <SegmentedField label="Thème" options={themes} value={prefs.theme} onChange={(theme) => updatePrefs({ theme })} />
      <SegmentedField
        label="Police de l'éditeur"
        options={fonts}
        value={prefs.fontFamily}
        onChange={(fontFamily) => updatePrefs({ fontFamily })}
      />
      <SliderField
        label="Taille du texte"
        unit="px"
        min={13}
        max={22}
        value={prefs.fontSize}
        onChange={(fontSize) => updatePrefs({ fontSize })}
      />
      <SliderField
        label="Largeur d'édition"
        unit="caractères"
        min={50}
        max={120}
        value={prefs.editorWidth}
        onChange={(editorWidth) => updatePrefs({ editorWidth })}
      />
      <SegmentedField
        label="Densité d'affichage"
        options={densities}
        value={prefs.density}
        onChange={(density) => updatePrefs({ density })}
      />
      <SegmentedField
        label="Extension .md des notes"
        options={mdSuffix}
        value={prefs.showMdExtension}
        onChange={(showMdExtension) => updatePrefs({ showMdExtension })}
      />
    </>
  );
}
