/** The top component: the application frame (the sign-in gate joins it for browsers). */
export function Root() {
  return (
    <div className="app">
      <main className="main">
        <h1>Tolvar Notes</h1>
        <p>Vos notes, en Markdown, chez vous.</p>
      </main>
    </div>
  );
}
