<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;ide</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Édition</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Ouvrir…</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Enregistrer &amp;sous…</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Rétablir</translation>
    </message>
    <message>
        <source>&amp;Clear Selection</source>
        <translation>&amp;Effacer la sélection</translation>
    </message>
    <message>
        <source>&amp;Velmend</source>
        <translation>&amp;Transforme</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>&amp;Zoom avant</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>Vue &amp;normale</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>Zoom &amp;arrière</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
    <message>
        <source>Open an existing file</source>
        <translation>Ouvrir un fichier existant</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>Enregistrer l&apos;image sous un nouveau nom</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Quitter l&apos;application</translation>
    </message>
    <message>
        <source>Undo the last action</source>
        <translation>Annuler la dernière action</translation>
    </message>
    <message>
        <source>Redo the previously undone action</source>
        <translation>Rétablir l&apos;action précédemment annulée</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Effacer la sélection</translation>
    </message>
    <message>
        <source>Velmend</source>
        <translation>Transformer</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom avant</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Vue normale</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom arrière</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Afficher la boîte «&#xa0;À propos&#xa0;» de l&apos;application</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Afficher l&apos;aide de l&apos;application</translation>
    </message>
    <message>
        <source>Marker size</source>
        <translation>Taille du marqueur</translation>
    </message>
    <message>
        <source>Velmending...</source>
        <translation>Transformer...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>File loaded</source>
        <translation>Fichier chargé</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Fichier enregistré</translation>
    </message>
    <message>
        <source>File saved without the photo&apos;s metadata</source>
        <translation>Fichier enregistré sans les métadonnées de la photo</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Ouvrir une image</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Enregistrer sous</translation>
    </message>
    <message>
        <source>Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)</source>
        <translation>Images (*jpg *.jpeg *.bmp *.png *.gif);;Tous les Fichiers (*.*)</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Impossible de lire le fichier %1.</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Impossible d&apos;écrire le fichier %1.</translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>L&apos;image à été modifiée, voulez vous l&apos;enregistrer?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>There is not enough memory to fill the selection.</source>
        <translation>Il n’y a pas assez de mémoire pour remplir la sélection.</translation>
    </message>
    <message>
        <source>There is not enough memory to undo the fill.</source>
        <translation>Il n’y a pas assez de mémoire pour annuler le remplissage.</translation>
    </message>
    <message>
        <source>There is not enough memory to redo the fill.</source>
        <translation>Il n’y a pas assez de mémoire pour rétablir le remplissage.</translation>
    </message>
    <message>
        <source>Velmend &amp;Multi-Scale</source>
        <translation>Transformer &amp;multi-échelle</translation>
    </message>
    <message>
        <source>Fill large areas keeping their structure</source>
        <translation>Remplir de grandes zones en gardant leur structure</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Fit to &amp;Window</source>
        <translation>A&amp;juster à la fenêtre</translation>
    </message>
    <message>
        <source>Fit the image to the window</source>
        <translation>Ajuster l&apos;image à la fenêtre</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1&#x202f;%</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>Copy the picture to the clipboard</source>
        <translation>Copier l’image dans le presse-papiers</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>C&amp;oller</translation>
    </message>
    <message>
        <source>Open the picture on the clipboard as a new photo</source>
        <translation>Ouvrir l’image du presse-papiers comme nouvelle photo</translation>
    </message>
    <message>
        <source>&amp;Clear Menu</source>
        <translation>&amp;Effacer le menu</translation>
    </message>
    <message>
        <source>Clear the list of recent files</source>
        <translation>Effacer la liste des fichiers récents</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Ouvrir un fichier &amp;récent</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Sans titre</translation>
    </message>
    <message>
        <source>The file no longer exists; it was removed from the recent files.</source>
        <translation>Le fichier n’existe plus ; il a été retiré des fichiers récents.</translation>
    </message>
    <message>
        <source>The clipboard holds no picture.</source>
        <translation>Le presse-papiers ne contient aucune image.</translation>
    </message>
    <message>
        <source>Load Selection...</source>
        <translation>Charger une sélection...</translation>
    </message>
    <message>
        <source>Replace the selection by one saved as an image</source>
        <translation>Remplacer la sélection par une sélection enregistrée comme image</translation>
    </message>
    <message>
        <source>Save Selection As...</source>
        <translation>Enregistrer la sélection sous...</translation>
    </message>
    <message>
        <source>Save the selection as an image, white where selected</source>
        <translation>Enregistrer la sélection comme image, blanche là où elle est sélectionnée</translation>
    </message>
    <message>
        <source>&amp;Grow Selection</source>
        <translation>A&amp;grandir la sélection</translation>
    </message>
    <message>
        <source>Grow the selection by %1 pixels</source>
        <translation>Agrandir la sélection de %1 pixels</translation>
    </message>
    <message>
        <source>Shrin&amp;k Selection</source>
        <translation>Ré&amp;duire la sélection</translation>
    </message>
    <message>
        <source>Shrink the selection by %1 pixels</source>
        <translation>Réduire la sélection de %1 pixels</translation>
    </message>
    <message>
        <source>Load Selection</source>
        <translation>Charger une sélection</translation>
    </message>
    <message>
        <source>Save Selection As</source>
        <translation>Enregistrer la sélection sous</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>Images PNG (*.png)</translation>
    </message>
    <message>
        <source>Selection saved</source>
        <translation>Sélection enregistrée</translation>
    </message>
    <message>
        <source>E&amp;xclude From Source</source>
        <translation>E&amp;xclure de la source</translation>
    </message>
    <message>
        <source>Paint areas the fill must not copy from</source>
        <translation>Peindre les zones que le remplissage ne doit pas copier</translation>
    </message>
    <message>
        <source>Clear E&amp;xclusion</source>
        <translation>Effacer l’e&amp;xclusion</translation>
    </message>
    <message>
        <source>Let the fill copy from everywhere in the source rectangle again</source>
        <translation>Laisser le remplissage copier de nouveau depuis tout le rectangle source</translation>
    </message>
</context>
</TS>
