/* The same table as one record per cell: FREQOUT keeps the data's order. */
dualmap data=smoking_freq freqout;
  tables staff, smoking;
  weight count;
run;
