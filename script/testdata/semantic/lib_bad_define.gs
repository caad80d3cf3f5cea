class Bad
{
  public int v;
  public define int NotConst = v;
};
